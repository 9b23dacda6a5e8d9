#pragma once

class CObjMain;

// What the fax client plugs into the layers below it once, at start-up: the
// modem receiver (before the hub exists, whose constructor may start it),
// then the server tasks the hub creates itself, the document converter and
// the reader of upgrade descriptions. Tests use the same wiring.
void WireClientBeforeHub();
void WireClientHub(CObjMain* hub);
