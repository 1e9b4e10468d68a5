// The page format pane.
#include "stylepanes/pagestylepane.h"

#include "widget_services.h"
#include "uicore/dialoghelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Shows a PageStyle in a real PageStylePane, works its child widgets as a user would, and checks
// the PageStyle that the pane hands back. A helper builds the pane in millimetres at 96 dpi and
// gathers the size combo and the three length fields. These raw pointers belong to the pane, so
// they hold only as long as the unique_ptr beside them. Expected lengths are in twips, 1440 to the
// inch, while the fields show millimetres with two decimals.
struct PagePane {
    std::unique_ptr<PageStylePane> pane;
    QComboBox* size;
    LineEdit* width;
    LineEdit* height;
    LineEdit* margins;
};

// Matches a part of the what's-this text, case-sensitively, and returns the first hit. A changed
// help text makes this null, which some tests assert on before using the fields.
LineEdit* field(PageStylePane& p, char const* word)
{
    for (LineEdit* e : p.findChildren<LineEdit*>())
        if (e->whatsThis().contains(word))
            return e;
    return nullptr;
}

// The services hold the unit before the constructor runs. The resolution is set before setStyle
// fills the pane again, so the expected texts need not follow the dpi of the screen.
PagePane pagePane(PageStyle const& s)
{
    kxtest::widgetServices().unit = Unit(Unit::mm);
    PagePane p{std::unique_ptr<PageStylePane>(new PageStylePane(s, nullptr)), nullptr, nullptr, nullptr, nullptr};
    kxtest::widgetServices().unit = Unit(Unit::mm);
    p.pane->resolution = QSize(96, 96);
    p.pane->setStyle(s);
    p.size = p.pane->findChild<QComboBox*>();
    p.width = field(*p.pane, "page width");
    p.height = field(*p.pane, "page height");
    p.margins = field(*p.pane, "margins");
    return p;
}

// Codes and combo rows differ: A4 has code 0 but stands in row 4.
int rowOf(int code) { return PageStyle::pageSizeInfoIndex(code); }

} // namespace

TEST(PageStylePane, DefaultStyleShowsA4)
{
    PageStyle const def;
    PagePane p = pagePane(def);
    ASSERT_TRUE(p.size && p.width && p.height && p.margins);
    EXPECT_EQ(p.size->count(), PageStyle::kPageSizeCount);
    EXPECT_EQ(p.size->currentIndex(), rowOf(def.pageSize()));
    EXPECT_EQ(p.width->text(), "210.00");
    EXPECT_EQ(p.height->text(), "297.00");
    EXPECT_FALSE(p.width->isEnabled());
    EXPECT_FALSE(p.height->isEnabled());
    EXPECT_EQ(p.margins->text(), "20.00");
    PageStyle const s = p.pane->style();
    EXPECT_EQ(s.pageSize(), def.pageSize());
    // A named size takes the table's exact dimensions.
    int code;
    double w, h;
    PageStyle::pageSizeInfo(rowOf(def.pageSize()), code, w, h);
    EXPECT_EQ(s.width(), w);
    EXPECT_EQ(s.height(), h);
    EXPECT_NEAR(w, 11906, 1);
    // The margin comes back from its text: 20.00 mm times 56.693 twips is 1133.86, hence the
    // tolerance.
    EXPECT_NEAR(s.margin(), 1134, 0.5);
    EXPECT_FALSE(s.background().isValid());
}

TEST(PageStylePane, UnknownCodeNamedAndCustomSizes)
{
    PageStyle odd;
    // No row has code 77, so the lookup falls back to row 0. The pane then returns that row's code
    // and dimensions, and the width of 1000 is dropped.
    odd.setPageSize(77);
    odd.setWidth(1000);
    PagePane p = pagePane(odd);
    EXPECT_EQ(p.size->currentIndex(), 0);
    int code0;
    double w0, h0;
    PageStyle::pageSizeInfo(0, code0, w0, h0);
    PageStyle s = p.pane->style();
    EXPECT_EQ(s.pageSize(), code0);
    EXPECT_EQ(s.width(), w0);
    EXPECT_EQ(s.height(), h0);

    // Custom keeps the named size's values in now enabled fields.
    PagePane q = pagePane(PageStyle());
    int const custom = PageStyle::kPageSizeCount - 1;
    q.size->setCurrentIndex(custom);
    // QComboBox does not emit textActivated when the index is set by code, so the test emits it to
    // run what a user's choice would run.
    emit q.size->textActivated(q.size->currentText());
    EXPECT_TRUE(q.width->isEnabled());
    EXPECT_EQ(q.width->text(), "210.00");
    EXPECT_EQ(q.height->text(), "297.00");
    s = q.pane->style();
    EXPECT_EQ(s.pageSize(), 30);
    EXPECT_NEAR(s.width(), 11906, 0.5);
    // An empty field does not read as a number, so the width the pane was given comes back.
    q.width->clear();
    EXPECT_EQ(q.pane->style().width(), PageStyle().width());
    // 100 mm times 56.693 is 5669.29 twips.
    q.width->setText("100");
    EXPECT_NEAR(q.pane->style().width(), 5669.3, 0.1);

    // Back to a named size: the table's dimensions, disabled.
    q.size->setCurrentIndex(0);
    emit q.size->textActivated(q.size->currentText());
    EXPECT_FALSE(q.width->isEnabled());
    EXPECT_EQ(q.pane->style().width(), w0);
}

TEST(PageStylePane, Background)
{
    PageStyle coloured;
    coloured.setBackground(Qt::yellow);
    PagePane p = pagePane(coloured);
    QCheckBox* has = p.pane->findChild<QCheckBox*>();
    ASSERT_TRUE(has);
    EXPECT_TRUE(has->isChecked());
    EXPECT_EQ(p.pane->style().background(), QColor(Qt::yellow));
    QTest::mouseClick(has, Qt::LeftButton);
    EXPECT_FALSE(p.pane->style().background().isValid());
}

TEST(PageStylePane, SizesBeyondTheFieldLimitsKeepTheStoredValues)
{
    PageStyle s;
    // Code 30 is the custom size, so the width is taken from its field and not from the table.
    s.setPageSize(30);
    s.setWidth(5000);
    s.setMargin(700);
    PagePane p = pagePane(s);
    ASSERT_TRUE(p.width && p.margins);
    for (LineEdit* e : {p.width, p.margins}) {
        e->setText(QString());
        QTest::keyClicks(e, QStringLiteral("1e300"));
    }
    PageStyle const got = p.pane->style();
    // Exact equality shows that the stored number is returned and not the displayed one: 5000
    // twips shows as 88.19 mm, which would read back as about 4999.75.
    EXPECT_DOUBLE_EQ(got.width(), 5000);
    EXPECT_DOUBLE_EQ(got.margin(), 700);
}
