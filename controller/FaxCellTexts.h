#pragma once

#include <QString>

#include <cstdint>
#include <string>

struct FAX_INFO_LOCAL;

// The texts of a fax list's cells that rows read anew and rows updated in
// place share.
namespace FaxCellTexts
{
// A text of the local code page; plain ASCII needs no decoder.
QString Text(const std::string& local);
// A size in whole KB.
QString SizeText(uint32_t bytes);
// Whether the server converted the fax's documents.
bool IsConverted(const FAX_INFO_LOCAL& fax);
// " (task state)", or nothing when the state is one of those left out.
QString TaskSuffix(uint8_t state, bool showEnded);
// Pads to width bytes of the local code page; a longer text gets one blank.
QString PadToWidth(const QString& text, int width);
} // namespace FaxCellTexts
