#pragma once

#include <QTreeWidget>

// The tree widget of the recipient picker's two lists. Moving contacts by
// dragging is not offered, so it adds nothing to the plain tree yet.
class XQTreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;
};
