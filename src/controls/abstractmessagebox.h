#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QPushButton;
namespace Ui {
class MessageBox;
}

// Base of the program's own frameless message boxes: a title, a text and Ok
// (and Cancel) drawn over the box's background picture. Every box closes
// (and so answers 0) when DialogCloser relays the main window's closeDialog.
class AbstractMessageBox : public QDialog
{
public:
    AbstractMessageBox(const QString& title, const QString& text, QWidget* parent = nullptr);
    ~AbstractMessageBox() override;

    QString title() const;
    QString text() const;
    QPushButton* confirmButton() const;
    QPushButton* cancelButton() const;

    // Answering boxes without a user (tests and other headless runs).
    // While a responder is set, every box run by information() or
    // question() is recorded and handed to the responder from inside its
    // modal run, right after it is shown; the responder answers it (for
    // example with confirmButton()->click(), reject() or
    // DialogCloser::closeAll()). A responder must close the box, or the
    // modal run waits for a user.
    using Responder = std::function<void(AbstractMessageBox* box)>;
    static void setResponder(Responder responder);
    // Installs a responder that answers every box with `answer`: 1 presses
    // Ok, anything else rejects the box (as Cancel or Escape would).
    static void answerAll(int answer);
    // Removes the responder: boxes wait for a user again. On the offscreen
    // platform, where no user can answer, a box without a responder is
    // answered 0 at once (with a warning) so that no headless run hangs.
    static void clearResponder();

    struct Shown
    {
        QString title;
        QString text;
        bool question;
    };
    // The boxes answered by a responder (or by the offscreen default),
    // oldest first.
    static QList<Shown> shownBoxes();
    static void clearShownBoxes();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Runs the box modally and returns 1 for Ok, 0 for anything else.
    static int run(AbstractMessageBox* box, bool question);

private:
    // Shows the text so that it stays within the label of a box
    // `boxWidth` wide, and within its height where `withinHeight` (once the
    // layout has placed the label).
    void fitText(int boxWidth, bool withinHeight);

    Ui::MessageBox* m_ui;
    // As given: the label may show it with breaks added, or shortened.
    QString m_text;
};
