#pragma once

#include <QLabel>

namespace qvn {

// A one-line label that ends a text too long for it with "…" and shows the whole text as its
// tooltip; text() gives the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT

  public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return fullText_; }
    // What the label shows at its present width.
    QString shownText() const { return QLabel::text(); }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void elide();

    QString fullText_;
};

} // namespace qvn
