#pragma once

#include <QVector>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

// A narrow vertical strip beside a paged table: Prev, one numbered button
// per page, Next. Exactly one page is current; it is reported, counted from
// 1, whenever it changes. Next on the last page wraps to the first and Prev
// on the first to the last. The style sheets style the buttons through the
// object names "PrevButton", "NextButton" and "NumButton".
class Com_TabBar : public QWidget
{
    Q_OBJECT
public:
    // placement: 0 buttons at the top of the strip, 1 centred, 2 at the bottom.
    Com_TabBar(int pageCount, int placement, QWidget* parent = nullptr);
    ~Com_TabBar() override;

    int pageCount() const { return m_pageCount; }
    // Appends a page directly above Next; with pages already there, page 1
    // becomes current (and is reported).
    void addPage();
    // Makes page 1 current (and reports it), then removes the last page.
    // Nothing on a bar without pages.
    void removePage();

    QPushButton* prevButton() const { return m_prevButton; }
    QPushButton* nextButton() const { return m_nextButton; }
    QPushButton* pageButton(int page) const; // counted from 1; null outside

signals:
    void sigPageIndexChanged(int idx);

public slots:
    void slotSetCurrentPage(int page);
    void slotPagePrev();
    void slotPageNext();
    void slotPageTabTrigger();

private:
    QPushButton* createPageButton(int number);

    int m_pageCount;
    int m_currentIndex;
    QVBoxLayout* m_layout;
    QPushButton* m_nextButton;
    QPushButton* m_prevButton;
    QVector<QPushButton*> m_pageButtons;
    int m_placement;
    int m_minWidth;
    int m_minHeight;
};
