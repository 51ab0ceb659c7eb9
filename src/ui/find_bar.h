#pragma once

#include <QFrame>

#include <vector>

class QLabel;
class QLineEdit;

namespace corvane {
class ResultsStore;
class ResultsView;

// The find bar of the results list (Ctrl+F): a field, the count of the rows
// found, and the match the bar is on. Typing selects every row whose shown
// text holds the query; Enter and Shift+Enter go to the next and previous
// match. The bar lies over the bottom of the results list while it is open;
// whoever makes it places it there.
class FindBar : public QFrame {
    Q_OBJECT
public:
    FindBar(ResultsStore& results, ResultsView& view, QWidget* parent);

    // Shows the bar and takes the keyboard; a query left in the field is
    // found again, in the rows the list has now.
    void activate();
    // Hides the bar; the keyboard goes back to the list if the bar had it.
    void dismiss();
    // Selects every row whose shown text holds the query and shows the count.
    void findRows(const QString& query);
    // The next (+1) or previous (-1) match, round the ends; 0 stays.
    void goToMatch(int step);
    // The 0-based row of the match the bar is on, -1 for none.
    int currentMatchRow() const;

    QLineEdit* field() const { return m_field; }
    QLabel* status() const { return m_status; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showNoMatch(bool none);

    ResultsStore& m_results;
    ResultsView& m_view;
    QLineEdit* m_field = nullptr;
    QLabel* m_status = nullptr;
    std::vector<int> m_matches;
    int m_matchIndex = -1;
    bool m_showsNoMatch = false;
};

} // namespace corvane
