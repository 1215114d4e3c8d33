/*
 * Presents a DuplicateReport as a two-level Qt item model, with group rows on top and each group's
 * copies below them in report order. A group row's index carries id 0, and a copy's index carries
 * its group's report index plus one. This lets Group, Member, index and parent decode any index
 * with no per-row objects. order_ maps rows to groups and rowOf_ maps groups back to rows.
 * SetReport resets both maps to report order, while sort reorders only them and remaps persistent
 * indexes so selections follow their groups. All text and icons are derived on demand from the
 * shared report and its catalog flavours.
 */
#include "duplicates/ui/copy_group_model.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <numeric>

#include "catalog/size_text.h"
#include "catalog/text_rules.h"
#include "duplicates/copy_report_text.h"

namespace tallyscope::ui {

namespace {

// A group's rows carry no id; a copy's row carries its group's index + 1.
constexpr quintptr kGroupRow = 0;

// QString::fromStdString reads the bytes as UTF-8, so this suits text that PathText has already
// converted; raw size texts are ASCII anyway.
QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }
// Sizes from 1 GB on are written with leading blanks in catalogs.
QString SizeText(int64_t bytes) { return QString::fromStdString(FormatSizeText(bytes)).trimmed(); }

}  // namespace

// Not the catalogs' size texts, which round up to the next unit: a sum of
// lower bounds shown so would claim more than is known.
QString CopyGroupModel::AmountText(int64_t bytes) {
  // DataSizeTraditionalFormat counts in powers of 1024 under the KB, MB and GB names, and
  // precision 1 gives one decimal, in the user's locale.
  return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

namespace {

}  // namespace

// The name of what a group holds: the file's, or the folder's own.
std::string CopyGroupModel::GroupName(const CopyGroup& group) const {
  // Relies on every group having at least one member; the first member names the whole group.
  const CopyMember& first = group.members.front();
  // For a file group the name is the first member's bytes from nameAt on.
  if (!group.folders) return first.fullPath.substr(first.nameAt);
  std::string_view path(first.fullPath);
  // A folder path ends with its separator, which is dropped before searching for the previous one.
  // For example, "/a/b/" becomes "/a/b", and if LastSeparatorPos gives the slash before "b" the
  // name is "b". A one-byte path is left untouched.
  if (path.size() > 1) path.remove_suffix(1);
  const size_t cut = LastSeparatorPos(path, report_->flavours[first.catalog]);
  // With no separator left, the whole trimmed path is the name.
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

CopyGroupModel::CopyGroupModel(QObject* parent) : QAbstractItemModel(parent) {
  // Icons are drawn once and stored by the evidence's value, 0 for Weak up to 3 for Hash, which
  // fills icons_' four slots.
  for (const Evidence evidence : {Evidence::Weak, Evidence::Likely, Evidence::Exact, Evidence::Hash}) {
    icons_[int(evidence)] = EvidenceIcon(evidence);
  }
}

QString CopyGroupModel::EvidenceWord(Evidence evidence) {
  switch (evidence) {
    // Weak breaks out of the switch so that every path returns; the text after the switch also
    // covers any value outside the enum.
    case Evidence::Hash: return tr("内容相同");
    case Evidence::Exact: return tr("大小和时间相同");
    case Evidence::Likely: return tr("大小和名称相同");
    case Evidence::Weak: break;
  }
  return tr("名称和大小文字相同");
}

QString CopyGroupModel::EvidenceExplained(Evidence evidence) {
  switch (evidence) {
    case Evidence::Hash: return tr("SHA-256 相同:内容一定相同");
    case Evidence::Exact: return tr("字节数和修改时间相同,名称相同(不分大小写)");
    case Evidence::Likely: return tr("字节数和名称相同(没有可比的修改时间)");
    case Evidence::Weak: break;
  }
  return tr("只知道目录中的大小文字(如 12KB)和名称:可能不是同一个文件");
}

// Bars like a signal meter: they read without colour, and the colour goes
// from grey (a guess) to green (the same content).
QIcon CopyGroupModel::EvidenceIcon(Evidence evidence) {
  // Indexed by int(evidence), so the colours must stay in enum order: Weak, Likely, Exact, Hash.
  static const QColor colours[] = {QColor(0x80, 0x80, 0x80), QColor(0xD0, 0x80, 0x00),
                                   QColor(0x20, 0x70, 0xC0), QColor(0x10, 0x90, 0x30)};
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  // Weak lights one bar and Hash lights all four; the bars beyond the strength are drawn as
  // outlines only.
  const int strength = int(evidence) + 1;
  for (int bar = 0; bar < 4; ++bar) {
    // Heights are 4, 7, 10 and 13, all standing on row 15. For example, bar 3 covers x 13 to 15
    // and y 2 to 14.
    const int height = 4 + bar * 3;
    const QRect rect(1 + bar * 4, 15 - height, 3, height);
    if (bar < strength) {
      painter.fillRect(rect, colours[int(evidence)]);
    } else {
      painter.setPen(QColor(0xA0, 0xA0, 0xA0));
      // A one-pixel pen makes drawRect cover one pixel more than the rectangle's width and height,
      // so the outline is shrunk to match the filled bars.
      painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
  }
  // The painter has to be finished with the pixmap before the pixmap becomes the icon.
  painter.end();
  return QIcon(pixmap);
}

void CopyGroupModel::SetReport(std::shared_ptr<const DuplicateReport> report, QStringList treeFiles) {
  // Between beginResetModel and endResetModel the views drop every index, so the report and both
  // maps can be replaced together.
  beginResetModel();
  report_ = std::move(report);
  treeFiles_ = std::move(treeFiles);
  // A null report gives zero groups and so no rows; Clear relies on this.
  const size_t groups = report_ ? report_->groups.size() : 0;
  order_.resize(groups);
  // Identity order: row k shows group k, in the report's own order.
  std::iota(order_.begin(), order_.end(), 0);
  rowOf_ = order_;
  endResetModel();
}

void CopyGroupModel::Clear() { SetReport(nullptr, {}); }

const CopyGroup* CopyGroupModel::Group(const QModelIndex& index) const {
  if (!index.isValid() || !report_) return nullptr;
  // A group row maps through order_ to its sorted place, while a copy's id names its group
  // directly and needs no lookup.
  if (index.internalId() == kGroupRow) return &report_->groups[size_t(order_[size_t(index.row())])];
  return &report_->groups[size_t(index.internalId() - 1)];
}

const CopyMember* CopyGroupModel::Member(const QModelIndex& index) const {
  if (!index.isValid() || !report_ || index.internalId() == kGroupRow) return nullptr;
  // A copy's row is its position among its group's members, which sorting never moves.
  return &report_->groups[size_t(index.internalId() - 1)].members[size_t(index.row())];
}

QModelIndex CopyGroupModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0 || column >= ColumnCount || !report_) return {};
  if (!parent.isValid()) {
    // Every top-level row carries id 0, and its group is looked up from the row through order_
    // each time.
    return row < int(order_.size()) ? createIndex(row, column, kGroupRow) : QModelIndex();
  }
  // Copies have no children, so only a group row can be a parent.
  if (parent.internalId() != kGroupRow) return {};
  const int group = order_[size_t(parent.row())];
  if (row >= int(report_->groups[size_t(group)].members.size())) return {};
  // The id holds the group's report index plus one, not its row, so it stays valid when sort moves
  // the rows.
  return createIndex(row, column, quintptr(group) + 1);
}

QModelIndex CopyGroupModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || child.internalId() == kGroupRow) return {};
  // rowOf_ gives the row where the copy's group now sits; the parent is always given in column 0.
  return createIndex(rowOf_[child.internalId() - 1], 0, kGroupRow);
}

int CopyGroupModel::rowCount(const QModelIndex& parent) const {
  if (!report_) return 0;
  if (!parent.isValid()) return int(order_.size());
  // Only column 0 of a group row has children, as tree views expect; copy rows have none.
  if (parent.column() != 0 || parent.internalId() != kGroupRow) return 0;
  return int(report_->groups[size_t(order_[size_t(parent.row())])].members.size());
}

int CopyGroupModel::columnCount(const QModelIndex&) const { return ColumnCount; }

QString CopyGroupModel::PathOf(const CopyMember& member) const {
  return Text(PathText(member.fullPath, report_->flavours[member.catalog]));
}

QVariant CopyGroupModel::data(const QModelIndex& index, int role) const {
  const CopyGroup* group = Group(index);
  if (group == nullptr) return {};
  const CopyMember* member = Member(index);
  const int column = index.column();
  if (role == Qt::DisplayRole) {
    if (member != nullptr) {
      switch (column) {
        case NameColumn: return PathOf(*member);
        // Catalogs write sizes from 1 GB on with leading blanks, hence the trim.
        case SizeColumn: return Text(member->sizeText).trimmed();
        case CatalogColumn: return QFileInfo(TreeFile(member->catalog)).fileName();
        default: return {};
      }
    }
    switch (column) {
      // The group's name is converted for display with the first member's catalog flavour, since
      // the name is that catalog's bytes.
      case NameColumn: return Text(PathText(GroupName(*group), report_->flavours[group->members.front().catalog]));
      case SizeColumn:
        // Under weak evidence, bytes is only a lower bound, so the catalog's own size text is
        // shown. Stronger evidence gives an exact count, which is formatted the way a catalog
        // would write it.
        return group->evidence == Evidence::Weak
                   ? Text(group->members.front().sizeText).trimmed()
                   : SizeText(group->bytes);
      case WastedColumn: return AmountText(group->wasted);
      case EvidenceColumn: return EvidenceWord(group->evidence);
      // %n selects the plural form from the number of copies.
      case CatalogColumn: return tr("%n 个副本", nullptr, int(group->members.size()));
      default: return {};
    }
  }
  // Only group rows carry decorations; copy rows show text alone.
  if (role == Qt::DecorationRole && member == nullptr && column == EvidenceColumn) {
    return icons_[int(group->evidence)];
  }
  if (role == Qt::DecorationRole && member == nullptr && column == NameColumn) {
    return QApplication::style()->standardIcon(group->folders ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
  }
  if (role == Qt::ToolTipRole) {
    if (member != nullptr) return TreeFile(member->catalog);
    if (column == EvidenceColumn) return EvidenceExplained(group->evidence);
    // Any other column of a file group falls through to an empty variant.
    if (group->folders) return tr("整个文件夹的内容相同");
  }
  if (role == Qt::TextAlignmentRole && (column == SizeColumn || column == WastedColumn)) {
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  }
  return {};
}

QVariant CopyGroupModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case NameColumn: return tr("名称 / 路径");
    case SizeColumn: return tr("大小");
    case WastedColumn: return tr("副本占用");
    case EvidenceColumn: return tr("依据");
    case CatalogColumn: return tr("目录");
    default: return {};
  }
}

// Only the groups are reordered; a copy keeps its row. Persistent indexes are first saved as
// (group, member row) pairs, which survive the reorder, and are then rebuilt at the groups' new
// rows.
void CopyGroupModel::sort(int column, Qt::SortOrder order) {
  if (!report_) return;
  const auto& groups = report_->groups;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<std::pair<int, int>> remembered;  // group, member row (-1 a group's row)
  for (const QModelIndex& index : before) {
    // A group row is remembered by the group it shows, found through the old order_. A copy keeps
    // the group from its id together with its own row.
    remembered.emplace_back(index.internalId() == kGroupRow ? order_[size_t(index.row())] : int(index.internalId() - 1),
                            index.internalId() == kGroupRow ? -1 : index.row());
  }
  // Wasted space and size are wanted largest first; the others A to Z.
  const auto key = [&](int a, int b) {
    const CopyGroup& x = groups[size_t(a)];
    const CopyGroup& y = groups[size_t(b)];
    // Each key puts the bigger value first, so Qt's ascending order shows the largest at the top,
    // and descending swaps the arguments. The wasted column and any other column fall to the
    // default case.
    switch (column) {
      case SizeColumn: return x.bytes > y.bytes;
      case EvidenceColumn: return x.evidence > y.evidence;
      case CatalogColumn: return x.members.size() > y.members.size();
      // Names are compared as raw catalog bytes with std::string's ordering, not by locale.
      case NameColumn: return GroupName(x) < GroupName(y);
      default: return x.wasted > y.wasted;
    }
  };
  // Starting again from report order makes each sort independent of the one before, and
  // stable_sort keeps report order among equal keys.
  std::iota(order_.begin(), order_.end(), 0);
  std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
    return order == Qt::AscendingOrder ? key(a, b) : key(b, a);
  });
  // Rebuilds the inverse map so that parent() finds each group's new row.
  for (size_t row = 0; row < order_.size(); ++row) rowOf_[size_t(order_[row])] = int(row);
  QModelIndexList after;
  for (size_t k = 0; k < remembered.size(); ++k) {
    const auto [group, member] = remembered[k];
    // Each rebuilt index keeps its old column; only group rows move.
    after.push_back(member < 0 ? createIndex(rowOf_[size_t(group)], before[qsizetype(k)].column(), kGroupRow)
                               : createIndex(member, before[qsizetype(k)].column(), quintptr(group) + 1));
  }
  // Persistent indexes must be moved before layoutChanged so that views and selections see the new
  // rows.
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace tallyscope::ui
