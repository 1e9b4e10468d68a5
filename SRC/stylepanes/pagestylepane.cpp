/*
 * Shows a PageStyle and builds one back from the widgets. The row of the size combo box is the
 * index into the size table of PageStyle, and the code found there decides whether width and
 * height can be edited. setStyle and a choice by the user both go through showRowSize, which fills
 * and enables the two fields. style() starts from the copy in mStyle and takes a standard size
 * from the table, not from the rounded texts.
 */
#include "pagestylepane.h"
#include "panehelpers.h"

#include "uicore/colorbutton.h"
#include "uicore/dialoghelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>

namespace {

// The custom paper size code of the print system.
int const kCustomPageSize = 30;

}  // namespace

PageStylePane::PageStylePane(PageStyle const& style, QWidget* parent)
    : QWidget(parent),
      UnitsMixin(this)
{
    mPageSize = new QComboBox(this);
    mPageSize->setEditable(false);
    mPageSize->setInsertPolicy(QComboBox::NoInsert);
    // The order of these items must match the indexes of pageSizeInfo, because currentIndex() is
    // passed to it unchanged.
    mPageSize->addItems(PageStyle::pageSizeDescriptions());
    mPageSize->setWhatsThis(tr("Select page size."));
    auto field = [this](QValidator* v, QString const& whatsThis) {
        return lengthField(this, v, whatsThis, 10);
    };
    QDoubleValidator* positive = makeLengthValidator(0.1, 10000, this);
    mMargins = field(makeLengthValidator(0, 10000, this), tr("Enter width of page margins."));
    mWidth = field(positive, tr("Enter page width for custom paper size."));
    mHeight = field(positive, tr("Enter page height for custom paper size."));
    makeBackgroundPair(this, tr("&Background:"),
                       tr("Check this if you want the page to have a distinct background color."),
                       tr("Select a background color for the page."), mHasBackground, mBackground);

    setStyle(style);
    // textActivated is emitted for a choice by the user, not for setCurrentIndex, so setStyle has
    // to call showRowSize itself.
    connect(mPageSize, &QComboBox::textActivated, this, &PageStylePane::onPageSizeChanged);
    coupleBackground(mHasBackground, mBackground, [this] {
        return mStyle.background().isValid() ? mStyle.background() : QColor(Qt::white);
    });

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* sizeLabel = new QLabel(tr("Page &Size:"), this);
    sizeLabel->setBuddy(mPageSize);
    grid->addWidget(sizeLabel, 0, 0);
    grid->addWidget(mPageSize, 0, 1, 1, 3);
    // The loop fills rows 1 to 3; the background pair below is placed in row 4 by number, so a
    // further length row would have to move it.
    int row = 1;
    for (auto const& r :
         {std::make_pair(tr("Page &Width:"), mWidth), std::make_pair(tr("Page &Height:"), mHeight),
          std::make_pair(tr("Page &Margins:"), mMargins)}) {
        auto* label = new QLabel(r.first, this);
        label->setBuddy(r.second);
        grid->addWidget(label, row, 0);
        grid->addWidget(r.second, row, 1);
        grid->addWidget(new QLabel(units.name(), this), row, 2);
        ++row;
    }
    grid->addWidget(mHasBackground, 4, 0);
    grid->addWidget(mBackground, 4, 1);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(4, 1);
}

void PageStylePane::showRowSize(bool keepCustomTexts)
{
    int code;
    double width, height;
    PageStyle::pageSizeInfo(mPageSize->currentIndex(), code, width, height);
    bool const custom = code == kCustomPageSize;
    // A standard size overwrites the texts. The custom row leaves them when keepCustomTexts is
    // set, so after a standard size the user starts from that size's numbers; otherwise it shows
    // the size held in mStyle.
    if (!custom || !keepCustomTexts) {
        int const dpi = resolution.width();
        mWidth->setText(units.format(units.fromTwips(custom ? mStyle.width() : width, dpi)));
        mHeight->setText(units.format(units.fromTwips(custom ? mStyle.height() : height, dpi)));
    }
    mWidth->setEnabled(custom);
    mHeight->setEnabled(custom);
}

void PageStylePane::setStyle(PageStyle const& style)
{
    // Has to come first: showRowSize reads the custom size from mStyle, and so does the background
    // fallback if the box toggles below.
    mStyle = style;
    mPageSize->setCurrentIndex(PageStyle::pageSizeInfoIndex(style.pageSize()));
    showRowSize(false);
    mMargins->setText(units.format(units.fromTwips(style.margin(), resolution.width())));
    bool const has = style.background().isValid();
    mHasBackground->setChecked(has);
    mBackground->setColor(has ? style.background() : QColor(Qt::white));
}

PageStyle PageStylePane::style() const
{
    PageStyle s = mStyle;
    int const dpi = resolution.width();
    int code;
    double width, height;
    PageStyle::pageSizeInfo(mPageSize->currentIndex(), code, width, height);
    s.setPageSize(code);
    // Writes out when the text reads, else leaves the value the caller put there. With strictly
    // set, least itself is refused: a width of 0 keeps the old width, while a margin of 0 is
    // taken.
    auto read = [&](LineEdit* edit, double least, bool strictly, double& out) {
        bool ok = false;
        double const v = edit->text().toDouble(&ok);
        if (ok && (strictly ? v > least : v >= least) && edit->hasAcceptableInput())
            out = units.toTwips(v, dpi);
    };
    if (code == kCustomPageSize) {
        width = s.width();
        height = s.height();
        read(mWidth, 0, true, width);
        read(mHeight, 0, true, height);
    }
    s.setWidth(width);
    s.setHeight(height);
    double margin = s.margin();
    read(mMargins, 0, false, margin);
    s.setMargin(margin);
    // An invalid colour stands for no background; setStyle tests isValid() to turn the box off.
    s.setBackground(mHasBackground->isChecked() ? mBackground->color() : QColor());
    return s;
}

void PageStylePane::onPageSizeChanged()
{
    showRowSize(true);
}
