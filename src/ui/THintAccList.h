#pragma once
// The help hint of the account list: how to add and how to delete an account, in words and
// pictures. Shown like a tool tip over the list while help hints are on.

#include <QFrame>

class THintAccList : public QFrame
{
    Q_OBJECT

public:
    explicit THintAccList(QWidget *parent = nullptr);

    // Shows the hint near globalPos, kept on that screen, and hides it again after 15 seconds.
    void popUp(const QPoint &globalPos);
};
