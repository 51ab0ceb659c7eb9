#pragma once

#include <QAbstractListModel>
#include <QString>

#include <vector>

// The results list: one row per file found in an archive, each with a check
// mark that the clipboard copy reads. Rows are added unchecked. Positions in
// the public operations are 1-based.
class ResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ResultsModel(QObject* parent = nullptr);

    void append(const QString& text);
    int count() const;
    QString textAt(int position) const;
    bool checkedAt(int position) const;
    void setCheckedAt(int position, bool checked);
    void removeAt(int position);
    void clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setHeader(const QString& header);

private:
    std::vector<QString> m_rows;
    std::vector<bool> m_checked;
    QString m_header;
};
