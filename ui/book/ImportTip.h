#pragma once

// The picture of a contact table as an import reads it (a 传真 column among
// the others), in a modal window of its own: shown when a table lacked that
// column.
namespace ImportTip
{
void Show();
}
