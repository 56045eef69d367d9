#pragma once

#include <QPushButton>

class CustomMenu;

// A push button that opens its own CustomMenu under itself and passes the
// menu's choices on.
class CustomMenuButton : public QPushButton
{
    Q_OBJECT

public:
    explicit CustomMenuButton(QWidget* parent = nullptr);
    ~CustomMenuButton() override;

    void addItem(const QString& text);
    void clear();
    void setCurrentIndex(int id);

    CustomMenu* menu() const { return m_menu; }

signals:
    void activated(int index);
    void activated(const QString& text);

public slots:
    void onClicked();

private:
    CustomMenu* m_menu; // a window of its own, so no Qt parent
};
