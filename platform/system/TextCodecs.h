#pragma once

#include <QByteArray>
#include <QString>
#include <string>

// The checks and readings that TextEncodingPolicy decides with, for telling
// the encodings of text written by other programs apart: UTF-8 as
// Linux programs and newer office suites write it, and the GB family (GB2312,
// GBK, GB18030) as Chinese Windows programs write it. GB18030 is read
// wherever GBK is meant: it is GBK plus four-byte sequences for the
// characters GBK lacks, so a GBK reader turns those into garbage.
//
// The checks are strict: a text passes only when every byte belongs to a
// whole character, so a file that is neither is found instead of being read
// with replacement characters. Any thread.
class TextCodecs
{
public:
    // Valid UTF-8: no stray continuation bytes, no cut-off sequences, no
    // overlong forms, no surrogates. Plain ASCII is UTF-8.
    static bool IsUtf8(const QByteArray& bytes) { return FirstBadUtf8Byte(bytes) < 0; }
    // Every sequence a whole GB18030 character (one, two or four bytes; the
    // single byte 0x80 counts too, as Windows' GBK writes the euro sign so).
    static bool IsGb18030(const QByteArray& bytes) { return FirstBadGbByte(bytes) < 0; }
    // Position of the first byte that breaks the encoding; -1 when none does.
    static int FirstBadUtf8Byte(const QByteArray& bytes);
    static int FirstBadGbByte(const QByteArray& bytes);

    // Whether a reading holds what GBK read as UTF-8 (or the other way round)
    // becomes and Chinese office text hardly does: C1 controls, Greek,
    // Cyrillic, Hebrew or Arabic letters, private-use characters, accented
    // letters standing alone. TextEncodingPolicy weighs readings by it.
    static bool LooksGarbled(const QString& text);

    // Decodes text that IsGb18030 accepts.
    static QString FromGb18030(const QByteArray& bytes);

    // Chinese text in a legacy code page: GB18030 (GBK, GB2312), as mainland
    // programs write it, or Big5, as programs in Taiwan and Hong Kong do.
    // Both use the same byte ranges, so valid in both, the text goes by
    // uchardet's statistics of the characters; GB18030 where it finds
    // neither (a few words are too little to tell).
    enum class ChineseEncoding
    {
        Gb18030,
        Big5,
    };
    static ChineseEncoding DetectChinese(const QByteArray& bytes);
    // Every sequence a whole Big5 character.
    static bool IsBig5(const QByteArray& bytes);
    static QString FromChinese(const QByteArray& bytes, ChineseEncoding encoding);
    static const char* NameOf(ChineseEncoding encoding);

    // The code page uchardet's statistics find the text in, as Qt's codecs
    // name it ("Shift_JIS", "windows-1251", "GB18030", ...); empty when it
    // finds none, or one no codec here reads. A few words are often too
    // little for it: its answer is a guess to weigh, never proof.
    static QByteArray GuessEncoding(const QByteArray& bytes);
    // Whether the encoding is one of the single-byte sets (Windows, ISO 8859,
    // KOI8, Thai), where nearly any byte is some character.
    static bool IsSingleByteSet(const QByteArray& encoding);
    // The bytes read in a named encoding when every byte is part of a whole
    // character of it, and no C1 control comes out; false otherwise. name,
    // when given, gets the codec's own name for the encoding.
    static bool ReadWhole(const QByteArray& bytes, const QByteArray& encoding, QString* text,
                          QByteArray* name = nullptr);
    // Whether the characters beyond ASCII are letters of one alphabet
    // (Cyrillic, Greek, accented Latin, ...) with the usual punctuation
    // around them, at least leastLetters of them: what a text in a
    // single-byte set reads as, and what Chinese in the wrong one does not.
    static bool ReadsAsOneAlphabet(const QString& text, int leastLetters);
    // The share of the text's two-byte characters that are common Chinese
    // (the first level of GB2312 and its signs for GB18030, the frequent
    // characters and signs of Big5): above nine in ten for Chinese, low for
    // other text that happens to pair its bytes the same way.
    static double CommonChineseShare(const QByteArray& bytes, ChineseEncoding encoding);

    // Text saved as "Unicode" (UTF-16 or UTF-32, known by its byte-order
    // mark) as UTF-8 without the mark; false, leaving utf8 alone, for any
    // other text, UTF-8 with its mark included.
    static bool WideUnicodeToUtf8(const QByteArray& bytes, QByteArray* utf8);
    // The same, and UTF-16 without a mark as well, known by its zero bytes
    // (text of Latin letters, digits and punctuation has a zero in every
    // other byte, which no UTF-8 or GBK text has): for text documents.
    static bool WideTextToUtf8(const QByteArray& bytes, QByteArray* utf8);

    // 1-based line of a byte position in the text.
    static int LineOf(const QByteArray& bytes, int position);
};
