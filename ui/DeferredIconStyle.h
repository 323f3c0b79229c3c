#pragma once

#include <QProxyStyle>

// The platform's style, except that the menu bar's overflow icon is read when it
// is first drawn. QMenuBar asks for it when it is made, and reading that picture
// loads every image-format plug-in (and the SVG libraries) at start, for an arrow
// that a two-menu bar never shows.
class DeferredIconStyle : public QProxyStyle
{
    Q_OBJECT
public:
    DeferredIconStyle() = default;

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override;
};
