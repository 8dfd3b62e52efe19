// A group box drawn as dialogs draw it: an etched rectangle whose top line runs through the title.
#pragma once

#include <QString>
#include <QWidget>

class GroupFrame : public QWidget {
    Q_OBJECT
public:
    explicit GroupFrame(const QString& title, QWidget* parent = nullptr);
    QString Title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};
