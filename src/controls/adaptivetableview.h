#pragma once

#include <QTableView>

// A table whose font and row height follow its own height, so that a fixed
// number of rows always fills the view whatever the window size and DPI.
class AdaptiveTableView : public QTableView
{
    Q_OBJECT

public:
    explicit AdaptiveTableView(QWidget* parent = nullptr);

    // Recomputes the font and the row and header heights from the view's
    // height and the model's row count.
    void fitFont();

    int minPointSize = 8;
    int maxPointSize = 60;
    float headerRows = 0.0f; // height of the horizontal header, in rows
    float fontScale = 0.4f;  // font height as a share of a row
    float rowScale = 2.0f;   // row height as a multiple of the line height
    int noStretch = 0;       // non-zero: rows keep their font height

    // For a table whose style sheet gives it an opaque background: the
    // table then paints that background under its cells itself and tells Qt
    // so, and a repaint of the cells (one per frame for live values) paints
    // nothing beneath the table. The pixels stay the same.
    void setOpaqueBackground(bool opaque);
    bool hasOpaqueBackground() const { return m_opaqueBackground; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_opaqueBackground = false;
};
