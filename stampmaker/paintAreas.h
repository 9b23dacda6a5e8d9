#pragma once

#include "CCropRect.h"

#include <QImage>
#include <QWidget>

// The canvas of the stamp maker: holds the picture being made into a stamp,
// shows it at a zoom factor, lets the user mark a crop rectangle, turns,
// mirrors and resizes the picture, colours it red on a transparent background
// and writes it to a file.
class paintAreas : public QWidget
{
    Q_OBJECT

public:
    explicit paintAreas(QWidget* parent = nullptr);

    // False, with nothing changed, when the file cannot be read as a picture.
    bool openImage(const QString& path);
    // Writes the picture at its zoomed size, in the format the suffix names.
    // An existing file is replaced only once the new one is complete.
    bool saveImage(const QString& path) const;
    // The picture's size as shown: each side times the zoom factor, rounded.
    QSize imageSize() const;

    void zoomIn();
    void zoomOut();
    void turnLeft();
    void turnRight();
    void mirrorLeftRight();
    void mirrorUpDown();
    void resizeImage(int width, int height);
    // 1 brings back the picture as it was; 2 to 255 make its ink stamp red,
    // more transparent as the value grows, and its paper transparent
    // (StampColouring). The setting holds for pictures opened later too.
    void setTransparency(int value);

    void beginCut();
    void finishCut();
    void cancelCut();

    const QImage& workingImage() const { return m_imgWorking; }
    double zoomFactor() const { return m_dZoom; }
    bool isCutting() const { return m_bCutMode; }
    const CCropRect& cropRect() const { return m_cropRect; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QSize zoomedSize() const;
    void drawCropFrame(QPainter& painter) const;
    // The working image coloured from the source at the setting in force.
    void applyTransparency();

    QImage m_imgWorking;
    // What the colouring is computed from; turned, mirrored, resized and
    // cropped together with the working image.
    QImage m_imgSource;
    // The working image as it was when the cut began.
    QImage m_imgCutBuffer;
    double m_dZoom = 1.0;
    int m_nTransparency = 1; // the picture as it is
    bool m_bCutMode = false;
    // Set when a cut ends, so the canvas keeps its size until the next zoom
    // or resize.
    bool m_bKeepSize = false;
    CCropRect m_cropRect;
};
