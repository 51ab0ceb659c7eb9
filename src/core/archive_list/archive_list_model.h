#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace corvane {

// The archive list: ordered archive paths, duplicates allowed. Positions in
// the public operations are 1-based, as the commands use them.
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
    void clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The column header, empty until the start-up adds the column.
    void setHeader(const QString& header);

private:
    QStringList m_paths;
    QString m_header;
};

} // namespace corvane
