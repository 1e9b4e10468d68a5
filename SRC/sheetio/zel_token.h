// The fixed table of names that the front end's own XML vocabularies use for
// elements, attributes and enumerated attribute values. Every name has an id
// (1 to 135) for readers to switch on and an interned token for writers.
#ifndef KALIX_SHEETIO_ZEL_TOKEN_H
#define KALIX_SHEETIO_ZEL_TOKEN_H

#include "mut/mut_token.h"

namespace Zel {

// Number of names in the table; ids run from 1 to kTokenCount.
constexpr int kTokenCount = 135;

// The id of a name, or 0 when the name is not in the table (exact,
// case-sensitive; a null name gives 0). Allocates nothing, takes no lock.
int getTokenId(char const* name);

// The token of an id; the null token for ids outside 1 to kTokenCount.
// All 135 tokens are interned on the first call.
Mut::Token getToken(int id);

// A name of the table by its id. The constants below are constant-initialised
// (no code runs at start-up); the token itself is made on first use.
class TokenRef {
public:
    // Explicit, so a plain int does not become a TokenRef unasked. The id is not checked here; one
    // outside the table shows up only as the null token from getToken.
    explicit constexpr TokenRef(int id) : mId(id) {}

    // Being constexpr, it can stand in a case label, as in case tok_body.id(), when switching on
    // the result of getTokenId.
    constexpr int id() const { return mId; }
    Mut::Token token() const { return getToken(mId); }
    // Implicit on purpose of use: a constant can be passed wherever a Mut::Token is expected. Each
    // conversion goes through getToken, and the first one fills the whole token array.
    operator Mut::Token() const { return getToken(mId); }
    // The token returned by getToken is a temporary, gone when this returns. The pointer therefore
    // relies on the interned characters, for which getToken's static array holds a token, and not
    // on the temporary.
    char const* text() const { return getToken(mId).text(); }

private:
    int mId;
};

// Compares ids only and touches no token. Without this overload, comparing two constants would be
// ambiguous, because the two mixed forms below would each need one conversion.
inline bool operator==(TokenRef a, TokenRef b)
{
    return a.id() == b.id();
}
inline bool operator!=(TokenRef a, TokenRef b)
{
    return a.id() != b.id();
}
// The mixed comparisons fetch the token first, so unlike the form above they may fill the token
// array. A TokenRef with an id outside the table compares as the null token here.
inline bool operator==(TokenRef a, Mut::Token const& b)
{
    return a.token() == b;
}
inline bool operator!=(TokenRef a, Mut::Token const& b)
{
    return a.token() != b;
}
// The mirrored form is spelled out because before C++20 the compiler does not swap the operands of
// a comparison.
inline bool operator==(Mut::Token const& a, TokenRef b)
{
    return a == b.token();
}
inline bool operator!=(Mut::Token const& a, TokenRef b)
{
    return a != b.token();
}

// Each number must be the index of the same name in kNames. Inserting a name in the middle moves
// every later id by one, here and there alike. Being inline, each constant is one object shared by
// all files that include this header.
inline constexpr TokenRef tok_a{1};
inline constexpr TokenRef tok_accel{2};
inline constexpr TokenRef tok_alignment{3};
inline constexpr TokenRef tok_arg{4};
inline constexpr TokenRef tok_Auto{5};
inline constexpr TokenRef tok_Baseline{6};
inline constexpr TokenRef tok_bgColor{7};
inline constexpr TokenRef tok_bigicon{8};
// Hashes to 9 + 63 + 17 + 55 + 48 = 192, which is kMaxHash itself, so this name sits in the last
// slot of the lookup table.
inline constexpr TokenRef tok_bigiconon{9};
inline constexpr TokenRef tok_body{10};
inline constexpr TokenRef tok_bold{11};
inline constexpr TokenRef tok_bookmark{12};
inline constexpr TokenRef tok_border{13};
inline constexpr TokenRef tok_bottomMargin{14};
inline constexpr TokenRef tok_br{15};
inline constexpr TokenRef tok_button{16};
inline constexpr TokenRef tok_calc{17};
inline constexpr TokenRef tok_Center{18};
inline constexpr TokenRef tok_Circle{19};
inline constexpr TokenRef tok_cmd{20};
inline constexpr TokenRef tok_cmdbar{21};
inline constexpr TokenRef tok_color{22};
inline constexpr TokenRef tok_cols{23};
inline constexpr TokenRef tok_colspan{24};
inline constexpr TokenRef tok_combo{25};
inline constexpr TokenRef tok_comment{26};
inline constexpr TokenRef tok_content{27};
inline constexpr TokenRef tok_cStep{28};
inline constexpr TokenRef tok_Decimal{29};
// The tok_ prefix is needed here, as default alone is a C++ keyword.
inline constexpr TokenRef tok_default{30};
inline constexpr TokenRef tok_direction{31};
inline constexpr TokenRef tok_Disc{32};
inline constexpr TokenRef tok_displayStyle{33};
inline constexpr TokenRef tok_family{34};
inline constexpr TokenRef tok_firstMargin{35};
inline constexpr TokenRef tok_fixedPitch{36};
inline constexpr TokenRef tok_FloatLeft{37};
// FloatLeft and FloatRight agree in all four hashed characters, so only their lengths keep them
// apart: slots 57 and 58.
inline constexpr TokenRef tok_FloatRight{38};
inline constexpr TokenRef tok_frame{39};
inline constexpr TokenRef tok_frameStyle{40};
inline constexpr TokenRef tok_height{41};
inline constexpr TokenRef tok_help{42};
inline constexpr TokenRef tok_icon{43};
// Shares its hashed characters with icon as well; the lengths 4 and 6 give slots 86 and 88.
inline constexpr TokenRef tok_iconon{44};
inline constexpr TokenRef tok_icontext{45};
inline constexpr TokenRef tok_id{46};
inline constexpr TokenRef tok_img{47};
inline constexpr TokenRef tok_indent{48};
inline constexpr TokenRef tok_InFlow{49};
inline constexpr TokenRef tok_italic{50};
inline constexpr TokenRef tok_Justify{51};
inline constexpr TokenRef tok_keyword{52};
inline constexpr TokenRef tok_label{53};
inline constexpr TokenRef tok_lang{54};
inline constexpr TokenRef tok_Left{55};
inline constexpr TokenRef tok_leftMargin{56};
inline constexpr TokenRef tok_li{57};
inline constexpr TokenRef tok_list{58};
inline constexpr TokenRef tok_listStyle{59};
inline constexpr TokenRef tok_LowerAlpha{60};
inline constexpr TokenRef tok_LTR{61};
inline constexpr TokenRef tok_main{62};
inline constexpr TokenRef tok_margin{63};
inline constexpr TokenRef tok_math{64};
inline constexpr TokenRef tok_mathStyle{65};
inline constexpr TokenRef tok_menu{66};
inline constexpr TokenRef tok_menubar{67};
inline constexpr TokenRef tok_menubutton{68};
inline constexpr TokenRef tok_menuitem{69};
inline constexpr TokenRef tok_mimetype{70};
inline constexpr TokenRef tok_modes{71};
// The names 72 to 76 stand between modes and name, out of alphabetical order. That does no harm,
// because lookup goes by hash and the position serves only as the id.
inline constexpr TokenRef tok_kxIn{72};
inline constexpr TokenRef tok_kxLang{73};
inline constexpr TokenRef tok_kxOp{74};
inline constexpr TokenRef tok_kxOut{75};
inline constexpr TokenRef tok_kxType{76};
inline constexpr TokenRef tok_name{77};
inline constexpr TokenRef tok_newline{78};
inline constexpr TokenRef tok_options{79};
inline constexpr TokenRef tok_overline{80};
inline constexpr TokenRef tok_p{81};
inline constexpr TokenRef tok_padding{82};
inline constexpr TokenRef tok_pageSize{83};
inline constexpr TokenRef tok_pageStyle{84};
inline constexpr TokenRef tok_palette{85};
inline constexpr TokenRef tok_paraStyle{86};
inline constexpr TokenRef tok_plot{87};
inline constexpr TokenRef tok_popup{88};
inline constexpr TokenRef tok_position{89};
inline constexpr TokenRef tok_recentfiles{90};
inline constexpr TokenRef tok_ref{91};
inline constexpr TokenRef tok_Right{92};
inline constexpr TokenRef tok_rightMargin{93};
inline constexpr TokenRef tok_rows{94};
// Same letters as LTR, yet another slot, because the last character of a three-letter name is
// weighed twice: 3 + 28 + 88 + 11 + 28 = 158 here, against 141 for LTR.
inline constexpr TokenRef tok_RTL{95};
inline constexpr TokenRef tok_s{96};
inline constexpr TokenRef tok_script{97};
inline constexpr TokenRef tok_scriptMinSize{98};
// With 20 characters this name just fits kMaxLength in the lookup.
inline constexpr TokenRef tok_scriptSizeMultiplier{99};
inline constexpr TokenRef tok_section{100};
inline constexpr TokenRef tok_sep{101};
inline constexpr TokenRef tok_settings{102};
inline constexpr TokenRef tok_sheet{103};
inline constexpr TokenRef tok_size{104};
inline constexpr TokenRef tok_slantedIdents{105};
inline constexpr TokenRef tok_slider{106};
inline constexpr TokenRef tok_spacing{107};
inline constexpr TokenRef tok_Square{108};
inline constexpr TokenRef tok_startUp{109};
inline constexpr TokenRef tok_statustip{110};
inline constexpr TokenRef tok_strikeout{111};
inline constexpr TokenRef tok_style{112};
// Differs from style in length and last character: slot 97 against 117.
inline constexpr TokenRef tok_styles{113};
inline constexpr TokenRef tok_Sub{114};
inline constexpr TokenRef tok_Super{115};
inline constexpr TokenRef tok_table{116};
inline constexpr TokenRef tok_tableStyle{117};
inline constexpr TokenRef tok_td{118};
inline constexpr TokenRef tok_text{119};
inline constexpr TokenRef tok_textStyle{120};
inline constexpr TokenRef tok_title{121};
inline constexpr TokenRef tok_toolbar{122};
inline constexpr TokenRef tok_tooltip{123};
inline constexpr TokenRef tok_top{124};
inline constexpr TokenRef tok_topMargin{125};
inline constexpr TokenRef tok_tr{126};
inline constexpr TokenRef tok_type{127};
inline constexpr TokenRef tok_ui{128};
inline constexpr TokenRef tok_underline{129};
inline constexpr TokenRef tok_UpperAlpha{130};
inline constexpr TokenRef tok_valign{131};
inline constexpr TokenRef tok_version{132};
inline constexpr TokenRef tok_width{133};
inline constexpr TokenRef tok_windowlist{134};
// The last id has to equal kTokenCount. A name added at the end needs a constant here, an entry in
// kNames and a larger kTokenCount; if its hash clashes, the build stops and the weights must
// change.
inline constexpr TokenRef tok_wrap{135};

}  // namespace Zel

#endif
