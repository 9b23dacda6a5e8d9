#pragma once

#include <QSize>
#include <QString>

// The main window's pane that shows the current fax's image.
class FaxImageView
{
public:
    virtual ~FaxImageView() = default;

    // Shows the image at path; the size it needs.
    virtual QSize ShowImage(const QString& path) = 0;
    // Whether an image is shown.
    virtual bool IsLoaded() const = 0;
    // No image; hint says why, or how to get one.
    virtual void ClearImage(const QString& hint = QString()) = 0;
    // What the pane says instead of an image (why a file was refused).
    virtual const QString& Hint() const = 0;
};
