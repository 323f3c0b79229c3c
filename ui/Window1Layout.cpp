/*
 * Builds the window's controls in code at fixed positions and connects them to the window's
 * handlers. CreateControls works from the back to the front: the palette, the robot choice, the
 * picture canvas, then the controls that lie on it, because place() needs a parent that is already
 * in position. Small local lambdas each make one kind of control, and place() gives it its name,
 * geometry and TabIndex. The keyboard order is chained last, once the controls it lists exist.
 */
#include "ui/Window1.h"

#include "serial/LineSettings.h"
#include "serial/SerialLink.h"
#include "ui/PadCanvas.h"
#include "ui/PadPicture.h"
#include "ui/PictureCanvas.h"
#include "ui/RobotChoiceButton.h"
#include "ui/TextSize.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <utility>

namespace {

// Filled by position, so {360, 180, 32, 32} is a 32 by 32 square at left 360, top 180.
struct Bounds
{
    int left, top, width, height;
};

// Positions are given in the window's content coordinates, also for controls that
// lie inside the picture canvas; Qt wants them relative to the parent.
void place(QWidget *w, const char *name, QWidget *parent, Bounds b, int tabIndex)
{
    // Names are not unique: both robot choices are RoboSelectRB and each pad button is CtrCV.
    // Within such a group only the TabIndex differs.
    w->setObjectName(QLatin1String(name));
    // The parent must lie in a QMainWindow, inside its central widget or be that widget, and must
    // already have its own position. With the picture at top 40, a control given top 420 lands at
    // 380 inside it; for the central widget itself the origin is (0, 0).
    const QPoint origin = parent->mapTo(static_cast<QMainWindow *>(parent->window())->centralWidget(), QPoint(0, 0));
    w->setGeometry(b.left - origin.x(), b.top - origin.y(), b.width, b.height);
    // Only a stored number: Qt does not order the focus by it. The setTabOrder calls at the end of
    // CreateControls do that.
    w->setProperty("TabIndex", tabIndex);
}

// Captions sized for a compact desktop font; a narrower face keeps them whole.
void useNarrowFace(QWidget *w)
{
    QFont f = w->font();
    f.setStretch(QFont::SemiCondensed);
    w->setFont(f);
}

// One colour of the widget's palette: a background or a text colour.
void setPaletteColour(QWidget *w, QPalette::ColorRole role, QColor colour)
{
    QPalette p = w->palette();
    // Without a colour group this sets the role for active, inactive and disabled alike.
    p.setColor(role, colour);
    w->setPalette(p);
}

// The window's own light look, whatever the desktop's palette: its labels and check
// boxes stand on the light pad picture, so a dark palette would make their text vanish.
QPalette lightLook()
{
    QPalette p(QColor(0xef, 0xef, 0xef));
    p.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::ButtonText, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // The disabled greys must come last: the calls above write to every colour group and would
    // turn them black again.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return p;
}

struct PadButton
{
    // Holds characters outside Latin-1, so it has to be read with fromUtf8, unlike the plain
    // captions.
    const char *helpTag;
    // What a screen reader says: the tool tips of the two small centre keys are alike.
    const char *spokenName;
    Bounds bounds;
};

// The position in this table is the pad's index: it goes to PadCanvas and CtrCV(), gives TabIndex
// 30 + index, and is what padReadingOrder lists. Moving a row therefore means changing
// padReadingOrder as well, and a new row needs an entry there to get its place in the keyboard
// order.
const PadButton padButtons[] = {
    {"△", QT_TRANSLATE_NOOP("Window1", "triangle"), {360, 180, 32, 32}},
    {"◯", QT_TRANSLATE_NOOP("Window1", "circle"), {397, 211, 32, 32}},
    {"×", QT_TRANSLATE_NOOP("Window1", "cross"), {362, 243, 32, 32}},
    {"□", QT_TRANSLATE_NOOP("Window1", "square"), {326, 212, 32, 32}},
    {"↑", QT_TRANSLATE_NOOP("Window1", "up"), {108, 181, 25, 36}},
    {"↓", QT_TRANSLATE_NOOP("Window1", "down"), {108, 236, 25, 34}},
    {"→", QT_TRANSLATE_NOOP("Window1", "right"), {133, 214, 40, 29}},
    {"←", QT_TRANSLATE_NOOP("Window1", "left"), {71, 214, 36, 29}},
    {"R1", QT_TRANSLATE_NOOP("Window1", "R1"), {355, 141, 50, 26}},
    {"R2", QT_TRANSLATE_NOOP("Window1", "R2"), {355, 64, 50, 58}},
    {"L1", QT_TRANSLATE_NOOP("Window1", "L1"), {93, 140, 50, 26}},
    {"L2", QT_TRANSLATE_NOOP("Window1", "L2"), {93, 64, 50, 62}},
    {"□", QT_TRANSLATE_NOOP("Window1", "start (small centre key, right)"), {267, 207, 32, 16}},
    {"□", QT_TRANSLATE_NOOP("Window1", "select (small centre key, left)"), {199, 209, 32, 16}},
};

// The pad in the order the eye reads it: left shoulder and cross keys, the centre,
// then right shoulder and symbol keys. −1 is NEUTRAL.
const int padReadingOrder[] = {11, 10, 4, 7, 6, 5, -1, 13, 12, 9, 8, 0, 3, 1, 2};

} // namespace

// Needs the central widget to be set already. Starting values go in before the change signals are
// connected, so building the panel does not call the handlers as if the user had chosen something.
void Window1::CreateControls()
{
    PadCanvas::installAccessibility();
    QWidget *window = centralWidget();
    // Children inherit this palette, so it is set once here instead of on each control.
    window->setPalette(lightLook());
    window->setAutoFillBackground(true);

    auto radio = [&](int index, Bounds b, const char *caption, bool value) {
        auto *rb = new RobotChoiceButton(index, window);
        place(rb, "RoboSelectRB", window, b, index);
        setTextSize(rb, 11);
        rb->setText(QLatin1String(caption));
        rb->setChecked(value);
    };
    // ROBOXERO is the choice checked at the start.
    radio(0, {15, 5, 140, 20}, "ROBOXERO", true);
    radio(1, {180, 5, 140, 20}, "ROBOZAK-I", false);

    auto button = [&](const char *name, QWidget *parent, Bounds b, int tab, const char *caption) {
        auto *pb = new QPushButton(parent);
        place(pb, name, parent, b, tab);
        setTextSize(pb, 11);
        pb->setText(QLatin1String(caption));
        pb->setAutoDefault(false);
        useNarrowFace(pb);
        return pb;
    };
    button("SaveSettingPB", window, {380, 5, 100, 20}, 2, "Save Setting");
    connect(SaveSettingPB(), &QPushButton::clicked, this, &Window1::SaveSettingPB_Action);

    auto *picture = new PictureCanvas(window);
    // Must be placed before anything is put on it, or place() would work out the children's
    // positions from the wrong origin.
    place(picture, "cvs", window, {0, 40, 500, 440}, 3);
    cvs()->setBackdrop(PadPicture());

    auto plainCanvas = [&](const char *name, Bounds b, int tab) {
        auto *c = new QWidget(picture);
        place(c, name, picture, b, tab);
        c->setFocusPolicy(Qt::NoFocus);
    };
    plainCanvas("Canvas2", {156, 252, 64, 64}, 12);
    plainCanvas("Canvas3", {283, 252, 64, 64}, 13);

    auto label = [&](const char *name, Bounds b, int tab, const char *text, bool centred) {
        auto *l = new QLabel(picture);
        place(l, name, picture, b, tab);
        setTextSize(l, 10);
        l->setText(QLatin1String(text));
        l->setAlignment(centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
        useNarrowFace(l);
        // Fills the label with the inherited light window colour, so the picture behind does not
        // run through its text.
        l->setAutoFillBackground(true);
        setPaletteColour(l, QPalette::WindowText, Qt::black);
    };
    // Each row carries what it means for the port as its item data.
    auto popup = [&](const char *name, Bounds b, int tab, int textSize, const QStringList &rows, int listIndex,
                     const std::function<QVariant(int)> &valueOfRow) {
        auto *pm = new QComboBox(picture);
        place(pm, name, picture, b, tab);
        setNewPopupTextSize(pm, textSize);
        // valueOfRow is called only in this loop, while the popup is being filled, so the callers'
        // lambdas may capture locals by reference.
        for (int row = 0; row < rows.size(); ++row)
            pm->addItem(rows[row], valueOfRow(row));
        pm->setCurrentIndex(listIndex);
        return pm;
    };
    // A row without a value gets an invalid QVariant: it can still be chosen, and a reader of the
    // item data can tell that it stands for no setting.
    auto optionalValue = [](auto value) { return value ? QVariant::fromValue(*value) : QVariant(); };

    label("StaticText1", {221, 420, 27, 20}, 14, "bps", false);
    label("StaticText2", {93, 420, 40, 20}, 15, "Baud: ", true);
    popup("BaudPM", {133, 420, 80, 20}, 16, 10, LineSettings::baudRows(), 0,
          [](int row) { return QVariant(LineSettings::rateOfRow(row)); });
    label("StaticText3", {251, 420, 33, 20}, 17, "Bits: ", true);
    // Rows count from 0, so 3 preselects the fourth row; the other line popups start on their
    // first.
    popup("BitsPM", {290, 420, 50, 20}, 18, 10, LineSettings::bitsRows(), 3,
          [&](int row) { return optionalValue(LineSettings::dataBitsOfRow(row)); });
    label("StaticText4", {93, 446, 40, 20}, 19, "Parity: ", true);
    popup("ParityPM", {133, 446, 79, 20}, 20, 10, LineSettings::parityRows(), 0,
          [&](int row) { return optionalValue(LineSettings::parityOfRow(row)); });
    label("StaticText5", {224, 446, 60, 20}, 21, "Stop Bits: ", true);
    popup("StopPM", {290, 446, 50, 20}, 22, 10, LineSettings::stopRows(), 0,
          [&](int row) { return optionalValue(LineSettings::stopBitsOfRow(row)); });

    auto checkBox = [&](const char *name, Bounds b, int tab, const char *caption) {
        auto *cb = new QCheckBox(picture);
        place(cb, name, picture, b, tab);
        setTextSize(cb, 10);
        cb->setText(QLatin1String(caption));
        cb->setChecked(false);
    };
    checkBox("CtsCB", {355, 432, 50, 20}, 23, "CTS");
    checkBox("DtrCB", {355, 452, 50, 20}, 24, "DTR");
    checkBox("XonCB", {355, 412, 50, 20}, 25, "XON");
    // The robot's next connect takes the line settings the panel shows.
    for (QComboBox *pm : {BaudPM(), BitsPM(), ParityPM(), StopPM()})
        connect(pm, &QComboBox::currentIndexChanged, this, &Window1::pushLinePanel);
    // The same handler serves popups and check boxes alike, so a change to any one of them pushes
    // the panel.
    for (QCheckBox *cb : {CtsCB(), DtrCB(), XonCB()})
        connect(cb, &QCheckBox::toggled, this, &Window1::pushLinePanel);

    // Made without rows, so asking for row 0 leaves it with no current row (index −1).
    popup("PortPM", {38, 380, 240, 20}, 26, 12, {}, 0, [](int) { return QVariant(); });
    connect(PortPM(), &QComboBox::currentIndexChanged, this, &Window1::PortPM_Change);

    button("PushButton1", picture, {296, 380, 68, 20}, 27, "Scan");
    connect(PushButton1(), &QPushButton::clicked, this, &Window1::PushButton1_Action);
    button("ConnectPB", picture, {380, 380, 80, 20}, 28, "Connect");
    connect(ConnectPB(), &QPushButton::clicked, this, &Window1::ConnectPB_Action);
    button("PushButton2", picture, {214, 102, 80, 20}, 29, "NEUTRAL");
    connect(PushButton2(), &QPushButton::clicked, this, &Window1::PushButton2_Action);

    for (int i = 0; i < int(std::size(padButtons)); ++i) {
        auto *pad = new PadCanvas(i, picture);
        place(pad, "CtrCV", picture, padButtons[i].bounds, 30 + i);
        pad->setToolTip(QString::fromUtf8(padButtons[i].helpTag));
        pad->setAccessibleName(tr(padButtons[i].spokenName));
        PadCanvas &c = *CtrCV(i);
        // c is a reference, so the lambdas refer to the PadCanvas itself and not to a variable of
        // this loop. The connections end when the pad is destroyed.
        connect(&c, &PadCanvas::entered, this, [this, &c] { CtrCV_MouseEnter(c); });
        connect(&c, &PadCanvas::left, this, [this, &c] { CtrCV_MouseExit(c); });
        // The answer goes back to the pad through the pointer. That works because a direct
        // connection runs the handler before the signal returns; a queued one would write too
        // late.
        connect(&c, &PadCanvas::pressed, this,
                [this, &c](QPoint at, bool *accepted) { *accepted = CtrCV_MouseDown(c, at.x(), at.y()); });
        connect(&c, &PadCanvas::released, this, [this, &c](QPoint at) { CtrCV_MouseUp(c, at.x(), at.y()); });
        // Like pressed, this relies on a direct call: the painter is usable only while the pad is
        // being painted.
        connect(&c, &PadCanvas::painting, this,
                [this, &c](QPainter &g, const QRegion &areas) { CtrCV_Paint(c, g, areas); });
    }

    connect(MySerial(), &SerialLink::dataAvailable, this, &Window1::MySerial_DataAvailable);

    // Makes a stopped one-shot timer. It fires once, its period after the last start(), and
    // starting it again while it runs begins the wait anew; repeated work needs a new start() each
    // time.
    auto timer = [&](const char *name, int periodMs, void (Window1::*action)()) {
        auto *t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setSingleShot(true);
        t->setInterval(periodMs);
        connect(t, &QTimer::timeout, this, action);
    };
    timer("HexTimer", 500, &Window1::HexTimer_Action);
    timer("RecieveTimer", 20, &Window1::RecieveTimer_Action);

    auto textArea = [&](const char *name, Bounds b, int tab, bool visible, bool readOnly, QColor background) {
        auto *ef = new QPlainTextEdit(window);
        place(ef, name, window, b, tab);
        setTextSize(ef, 11);
        ef->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        ef->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ef->setTabChangesFocus(true);
        ef->setVisible(visible);
        ef->setReadOnly(readOnly);
        setPaletteColour(ef, QPalette::Base, background);
        setPaletteColour(ef, QPalette::Text, Qt::black);
    };
    // Top −55 plus height 26 ends at −29, above the content's top edge, so both areas stay out of
    // sight even though ResEF counts as visible.
    textArea("HexEF", {0, -55, 420, 26}, 4, false, true, QColor(0xDE, 0xFF, 0xF0));
    textArea("ResEF", {432, -55, 420, 26}, 5, true, false, Qt::white);
    connect(ResEF(), &QPlainTextEdit::textChanged, this, &Window1::ResEF_TextChange);

    timer("InitTimer", 250, &Window1::InitTimer_Action);

    // Screen readers name each popup by its caption, not by the row it shows.
    const std::pair<QComboBox *, QLabel *> captioned[] = {
        {BaudPM(), StaticText2()}, {BitsPM(), StaticText3()}, {ParityPM(), StaticText4()}, {StopPM(), StaticText5()}};
    for (const auto &[popup, caption] : captioned) {
        caption->setBuddy(popup);
        // "Baud: " is trimmed to "Baud:" and loses its last character, giving "Baud". A caption
        // without the closing colon would lose a letter instead.
        popup->setAccessibleName(caption->text().trimmed().chopped(1));
    }
    // This popup has no caption label to take a name from, so it is given one here.
    PortPM()->setAccessibleName(tr("Port"));
    BaudPM()->setAccessibleDescription(tr("bits per second"));

    // Nobody can see the monitor views: the keyboard never goes there.
    HexEF()->setFocusPolicy(Qt::NoFocus);
    ResEF()->setFocusPolicy(Qt::NoFocus);

    // The keyboard goes the way the eye does: the robot, the pad, the port, the line
    // settings (check boxes top to bottom), Save Setting.
    QList<QWidget *> ordered{RoboSelectRB(0), RoboSelectRB(1)};
    // Eleven comes first, which is L2; −1 puts NEUTRAL between the cross keys and the centre keys.
    // The cast gives both branches of the choice one pointer type.
    for (int index : padReadingOrder)
        ordered << (index < 0 ? static_cast<QWidget *>(PushButton2()) : CtrCV(index));
    // The check boxes stand at tops 412, 432 and 452, hence XON, CTS, DTR, although they were
    // created in another order.
    ordered << PortPM() << PushButton1() << ConnectPB() << BaudPM() << BitsPM() << ParityPM() << StopPM() << XonCB()
            << CtsCB() << DtrCB() << SaveSettingPB();
    // Each call puts a control right after the one before it, so the pairs must run from first to
    // last for the chain to hold.
    for (int i = 1; i < ordered.size(); ++i)
        setTabOrder(ordered[i - 1], ordered[i]);
}
