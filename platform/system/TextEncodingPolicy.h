#pragma once

#include <QByteArray>
#include <QString>

// The one decision of what encoding a text written by another program is
// in: text documents, contact files (CSV and vCard), XML settings and the
// file sniffer all ask here. It reads, in this order:
//   1. Unicode marked by its byte-order mark (UTF-8, UTF-16, UTF-32), and
//      UTF-16 without a mark where its zero bytes show it (Latin letters,
//      digits and punctuation have a zero in every other byte, which no
//      8-bit text has);
//   2. the charset the text's source declares (a vCard's CHARSET=), when
//      every byte belongs to a whole character of it;
//   3. the encoding of the whole source, for a piece of it that is no UTF-8
//      or whose UTF-8 reading looks garbled;
//   4. the content: valid UTF-8, unless its UTF-8 reading looks garbled and
//      a legacy reading does not (GBK text is rarely valid UTF-8, but most
//      UTF-8 Chinese is valid GBK); else the code page uchardet finds where
//      that is Japanese or Korean, or a single-byte set whose reading is
//      letters of one alphabet while the Chinese reading is broken or unlike
//      Chinese; else the legacy Chinese code page it is (GB18030 for GB2312
//      and GBK, or Big5, see TextCodecs::DetectChinese).
// A text valid in none of these is read as GB18030 with replacement
// characters, and said to be no whole text: callers refuse it rather than
// show garbage. Encodings are named as Qt's codecs name them. Any thread.
class TextEncodingPolicy
{
public:
    // What is known of the bytes besides themselves.
    struct Hint
    {
        // The charset the source names the text in; empty for none.
        QByteArray declaredCharset;
        // The bytes are the head of a longer text: a character cut at their
        // end is no fault.
        bool cutAtEnd = false;
        // The encoding the whole source was found in, for a piece of it (a
        // row of a contact file): a few words are too little to tell, so a
        // piece that does not read as UTF-8 and reads whole in it takes it
        // (a Big5 name is often valid GB18030 too). Empty for none.
        QByteArray sourceEncoding;
    };

    struct Decoded
    {
        QString text;           // without a byte-order mark
        QByteArray encoding;    // "UTF-8", "UTF-16LE", "GB18030", "Big5", ...
        bool whole = false;     // every byte part of a whole character
        bool confident = false; // a mark, a declared charset that fits, or
                                // the only encoding the bytes are valid in
        // Where the bytes break every encoding read by content (the later
        // break of UTF-8 and GB18030); -1 when whole.
        int firstBadByte = -1;
    };

    static Decoded Decode(const QByteArray& bytes, const Hint& hint);
    static Decoded Decode(const QByteArray& bytes) { return Decode(bytes, Hint()); }

    // Text in wide Unicode (UTF-16 or UTF-32 by its byte-order mark, as
    // office suites save "Unicode" tables, or UTF-16 without one, as step 1
    // finds it) as UTF-8 without the mark, for a reader that splits the
    // bytes before it decodes the pieces; false, leaving utf8 alone, for any
    // other text, whose bytes stay as they are.
    static bool WideToUtf8(const QByteArray& bytes, QByteArray* utf8);

    // The bytes read in a named encoding (one Decode answered, or a code
    // page a file format names); replacement characters where they break it.
    static QString DecodeAs(const QByteArray& bytes, const QByteArray& encoding);

    // Whether an encoding's name is one of the GB family (GB2312, GBK,
    // GB18030, CP936): read as GB18030 throughout.
    static bool IsGbFamily(const QByteArray& encoding);
};
