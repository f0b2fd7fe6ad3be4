#pragma once

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QVBoxLayout>

// The modal start-up window: a progress bar, a line of text and an optional picture. Setting the
// progress or the text lets pending events run once, so the window repaints while its owner works.
class DialogProgressBar : public QDialog
{
    Q_OBJECT

public:
    explicit DialogProgressBar(QWidget *parent = nullptr, const QPixmap &picture = QPixmap());
    ~DialogProgressBar() override;

    // The value goes in before the maximum, as callers always pass the bar's maximum of 100.
    void setProgress(int value, int maximum);
    int value() const;
    void setText(const QString &text);
    QString text() const { return m_text.text(); }
    // Adds widget below the picture.
    void addWidget(QWidget *widget);

    const QProgressBar *progressBar() const { return &m_bar; }
    const QLabel *pictureLabel() const { return &m_picture; }

private:
    QProgressBar m_bar;
    QVBoxLayout m_layout;
    QLabel m_text;
    QLabel m_picture;
};
