#pragma once

#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QStyle>

class QWidget;

// Paints a widget's style sheet background (border image included) from a
// picture of it that is made once per size and state and then only copied.
// The style would otherwise smooth-scale the border image again on every
// repaint, which for a panel the size of the window costs more than all the
// rest of the frame. The style sheet stays the one source of the look: the
// picture is drawn by the style itself, so it looks exactly the same, and a
// new style sheet, palette or font makes a new picture.
//
// A widget that a child covers whole with an opaque picture of its own (the
// view area under the shown views) paints nothing and lets its picture go
// until the child hides or moves.
//
// A widget that is hidden keeps no picture either: it is made again when the
// widget shows. Where the picture repeats one column (or row) over a long
// stretch, as a border picture stretched across a wide panel does, only a
// short band of that stretch is kept and laid side by side when painted:
// the same pixels from a small part of the memory.
//
// A background without a transparent pixel may be told to Qt as opaque:
// then nothing beneath the widget is painted, and a repaint asked of an
// ancestor leaves the widget and its children out (Qt trusts an opaque
// widget to repaint itself when it changes).
class CachedBackground : public QObject
{
    Q_OBJECT
public:
    enum class ParentRepaints
    {
        // An opaque picture makes the widget opaque to Qt: for a panel whose
        // contents repaint themselves when they change.
        Skip,
        // Never opaque to Qt: for a widget holding contents that rely on an
        // ancestor's repaint (a focus frame around its children).
        Reach
    };

    // Takes over the background painting of `widget` (a widget styled by a
    // style sheet); the returned object is a child of the widget. A second
    // call on the same widget returns the first object.
    static CachedBackground* install(QWidget* widget, ParentRepaints parentRepaints = ParentRepaints::Skip);

    // How many pictures have been made so far.
    int pictureCount() const { return m_pictures; }
    // Whether the last picture covers every pixel.
    bool isOpaque() const { return m_opaque; }
    // Whether a picture is kept now (none while a child hides all of it).
    bool holdsPicture() const { return !m_picture.isNull() || !m_band.isNull(); }
    // The memory the kept picture takes, in bytes.
    qint64 pictureBytes() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CachedBackground(QWidget* widget, ParentRepaints parentRepaints);
    void paint();
    void makePicture(const QSize& size, QStyle::State state);
    // Keeps `image` (ready to draw) as the picture, in pieces where it
    // repeats.
    void keepPicture(QImage image);
    // Whether the kept picture is the one the widget's present size and
    // state call for.
    bool pictureIsCurrent(QStyle::State state) const;
    // Whether a shown child with an opaque picture of its own, current for
    // its size and state, covers all of the widget.
    bool hiddenByChild() const;
    // Lets the picture go when nothing of it would show any more; Qt sends
    // no paint event to a widget a child covers with an opaque picture, so
    // the child tells its parent.
    void releaseIfHidden();
    void release();

    QWidget* m_widget;
    ParentRepaints m_parentRepaints;
    // The picture, or its part before the repeated stretch when there is
    // one: then m_band (a few of the repeated columns or rows) is laid over
    // m_bandRect and m_tail (the part after it) is drawn at m_tailAt.
    QPixmap m_picture;
    QPixmap m_band;
    QPixmap m_tail;
    QRect m_bandRect;
    QPoint m_tailAt;
    QSize m_size;
    QStyle::State m_state;
    qreal m_ratio = 1.0;
    bool m_valid = false;
    bool m_opaque = false;
    int m_pictures = 0;
};
