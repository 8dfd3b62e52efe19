// The About box: name, version, a few lines and the project's three links, from template 101.
#pragma once

#include <QDialog>

class CHyperLink;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    CHyperLink* WebLink() const { return m_web; }
    CHyperLink* MailLink() const { return m_mail; }
    CHyperLink* IrcLink() const { return m_irc; }

private:
    void BuildControls();
    void DoDataExchange();
    void OnInitDialog();

    CHyperLink* m_web = nullptr;   // control 1001
    CHyperLink* m_mail = nullptr;  // control 1000
    CHyperLink* m_irc = nullptr;   // control 1002
};
