#pragma once

#include <QImage>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QVector>

// A fax cover page design, read from a small XML file: text boxes whose text
// may hold fields ("{to}", "{subject}", ...), lines, frames and a logo
// picture, placed in millimetres on the A4 page. Render draws it straight to
// a bilevel fax page (1728 dots wide, 204 x 196 dpi) with the CJK font the
// converter uses, so no outside program is needed. Field texts wrap inside
// their box and never leave it: what does not fit ends in "…".
class CoverTemplate
{
public:
    // The fields a template may name, without braces.
    static const QStringList& FieldNames();

    // Reads a template file; on failure the result is invalid and error
    // says what is wrong with the file (for the user).
    static CoverTemplate Load(const QString& path, QString* error);
    // The plain design built into the program, for when a chosen template
    // is damaged or missing.
    static CoverTemplate BuiltInPlain();

    bool IsValid() const { return m_bValid; }
    // The name the file gives itself ("普通", "商务", ...).
    QString Title() const { return m_strTitle; }

    // The cover page with the fields filled in (missing fields are empty):
    // a Format_Mono image of the A4 fax page, black ink on white.
    QImage Render(const QMap<QString, QString>& fields) const;

    // Where the first text box holding the field lies on the rendered page,
    // in dots; empty when the template has none.
    QRect FieldBox(const QString& field) const;

    // The font a text box is drawn with: the CJK stand-in at the size in
    // points, as a pixel size in tenths of a millimetre (the drawing unit).
    static QFont BoxFont(double points, bool bold);
    // Page dots of a rectangle in millimetres.
    static QRect DotsOf(const QRectF& millimetres);

private:
    struct Text
    {
        QRectF box; // millimetres
        double points = 12;
        bool bold = false;
        Qt::Alignment align = Qt::AlignLeft;
        QString content;
    };
    struct Rule
    {
        QLineF line; // millimetres
        double width = 0.3;
    };
    struct Frame
    {
        QRectF box;
        double width = 0.3;
    };
    struct Logo
    {
        QRectF box;
        QImage picture;
    };

    static CoverTemplate Parse(const QByteArray& xml, const QString& folder, QString* error);
    static QString Fill(const QString& content, const QMap<QString, QString>& fields);
    static void DrawText(class QPainter& painter, const Text& text, const QString& filled,
                         class FontFallback& fonts, QString* missing);

    bool m_bValid = false;
    QString m_strTitle;
    QVector<Text> m_texts;
    QVector<Rule> m_rules;
    QVector<Frame> m_frames;
    QVector<Logo> m_logos;
};
