#pragma once

// The client's own Chinese texts are written in the sources as UTF-8; the
// core, the log and the wire take them in the local code page (GBK).
// LocalText gives the GBK form of such a literal: converted once per
// literal, kept for the program's life, safe on any thread.
//
//     WriteLog(2, "%s", LocalText("任务池已满"));
//     WriteLog(1, LocalText("socket连接错误:%d"), error);
const char* LocalText(const char* utf8Literal);
