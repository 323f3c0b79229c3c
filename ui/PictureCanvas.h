#pragma once

#include <QImage>
#include <QWidget>

// A plain canvas with an optional backdrop picture drawn at its top-left corner.
class PictureCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit PictureCanvas(QWidget *parent);

    void setBackdrop(const QImage &picture);
    bool hasBackdrop() const { return !m_backdrop.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Drawn as it is: a pixmap would be a second, four-byte copy of the picture.
    QImage m_backdrop;
};
