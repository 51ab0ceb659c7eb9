#pragma once

#include "core/archive_list/archive_outcome.h"

#include <QAbstractListModel>
#include <QStringList>

#include <vector>

namespace corvane {

// The archive list: ordered archive paths, duplicates allowed. Positions in
// the public operations are 1-based, as the commands use them. After its turn
// in a listing run each entry carries the outcome of that turn, shown as its
// tooltip (and, in the window, as a mark).
class ArchiveListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ArchiveListModel(QObject* parent = nullptr);

    void append(const QString& path);
    // Appends several paths at the end, in order, as one insertion: the
    // views update once instead of once per path.
    void appendMany(const QStringList& paths);
    int count() const { return static_cast<int>(m_paths.size()); }
    QString textAt(int position) const;
    void setTextAt(int position, const QString& text);
    void removeAt(int position);
    // Puts an entry in at a 1-based position (the entries there and after
    // move down; past the end it goes last), with the outcome it had.
    void insertAt(int position, const QString& path, const ArchiveOutcome& outcome = ArchiveOutcome());
    void clear();

    // The outcome of the entry's last turn in a run; NotListedYet until then.
    // An entry whose text changes loses its outcome.
    ArchiveOutcome outcomeAt(int position) const;
    void setOutcomeAt(int position, const ArchiveOutcome& outcome);
    // Forgets every outcome (a new run starts).
    void clearOutcomes();
    // The role under which data() gives an entry's ArchiveOutcome::Status.
    static constexpr int StatusRole = Qt::UserRole + 1;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The column header, empty until the start-up adds the column.
    void setHeader(const QString& header);

private:
    void checkPosition(int position) const;

    QStringList m_paths;
    std::vector<ArchiveOutcome> m_outcomes; // one per entry
    QString m_header;
};

} // namespace corvane
