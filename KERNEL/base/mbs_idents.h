// The shared identifiers (ID_*) and shared cells that every kernel layer
// reads. They are made by the built-ins' start-up (MSY_init) and stay null
// until it ran; all of them are roots.
#ifndef KALIX_KERNEL_BASE_MBS_IDENTS_H
#define KALIX_KERNEL_BASE_MBS_IDENTS_H

struct MMMTheader;

// Shared cells.
extern MMMTheader* MSYV_EPS;               // rounding tolerance, null until used
extern bool MSYV_TESTARGS;                 // testargs flag
extern MMMTheader* MSYV_userinfo_level;    // information levels, null: off
extern MMMTheader* MSYV_ASS_MEM_GENIDENT;  // genident: prefix -> next number
extern MMMTheader* MSYV_rem_tab_norm_rat;  // exact rational powers
extern MMMTheader* MSYV_STR_PolyExpr;      // string bodies "PolyExpr",
extern MMMTheader* MSYV_STR_RatExpr;       // "RatExpr"
extern MMMTheader* MSYV_STR_All;           // and "All"
extern MMMTheader* MSYV_STDLIB_IDENT;      // stdlib
extern MMMTheader* MSYV_GLOBAL_IDENT;      // Global

// The identifiers the kernel compares with or builds expressions from.
extern MMMTheader* ID__exprseq;
extern MMMTheader* ID__stmtseq;
extern MMMTheader* ID__case;
extern MMMTheader* ID__delete;
extern MMMTheader* ID__save;
extern MMMTheader* ID__seqstep;
extern MMMTheader* ID__less;
extern MMMTheader* ID__equal;
extern MMMTheader* ID__unequal;
extern MMMTheader* ID__leequal;
extern MMMTheader* ID__minus;
extern MMMTheader* ID__div;
extern MMMTheader* ID__mod;
extern MMMTheader* ID__subtract;
extern MMMTheader* ID__power;
extern MMMTheader* ID__or;
extern MMMTheader* ID__and;
extern MMMTheader* ID__intersect;
extern MMMTheader* ID__plus;
extern MMMTheader* ID__mult;
extern MMMTheader* ID__fconcat;
extern MMMTheader* ID__concat;
extern MMMTheader* ID_hull;
extern MMMTheader* ID_arrow;
extern MMMTheader* ID__assign;
extern MMMTheader* ID__assuming;
extern MMMTheader* ID__break;
extern MMMTheader* ID__constructor;
extern MMMTheader* ID_D;
extern MMMTheader* ID__divide;
extern MMMTheader* ID__equiv;
extern MMMTheader* ID_escape;
extern MMMTheader* ID_evalAt;
extern MMMTheader* ID_fact;
extern MMMTheader* ID_fact2;
extern MMMTheader* ID__fnest;
extern MMMTheader* ID__for;
extern MMMTheader* ID__for_down;
extern MMMTheader* ID__for_in;
extern MMMTheader* ID__frame;
extern MMMTheader* ID_help;
extern MMMTheader* ID__if;
extern MMMTheader* ID__implies;
extern MMMTheader* ID__in;
extern MMMTheader* ID__invert;
extern MMMTheader* ID_last;
extern MMMTheader* ID__negate;
extern MMMTheader* ID__next;
extern MMMTheader* ID_noDebug;
extern MMMTheader* ID__not;
extern MMMTheader* ID__parentFrame;
extern MMMTheader* ID__procdef;
extern MMMTheader* ID__quit;
extern MMMTheader* ID__range;
extern MMMTheader* ID__repeat;
extern MMMTheader* ID__rootFrame;
extern MMMTheader* ID__seqgen;
extern MMMTheader* ID__seqin;
extern MMMTheader* ID_slot;
extern MMMTheader* ID__subset;
extern MMMTheader* ID_system;
extern MMMTheader* ID__union;
extern MMMTheader* ID__while;
extern MMMTheader* ID__xor;
extern MMMTheader* ID__index;
extern MMMTheader* ID_diff;
extern MMMTheader* ID_ln;
extern MMMTheader* ID_hold;
extern MMMTheader* ID_op;
extern MMMTheader* ID_extop;
extern MMMTheader* ID_subsop;
extern MMMTheader* ID_extsubsop;
extern MMMTheader* ID_id;
extern MMMTheader* ID__lazy_and;
extern MMMTheader* ID__lazy_or;
extern MMMTheader* ID_poly;
extern MMMTheader* ID_rpoly;
extern MMMTheader* ID_min;
extern MMMTheader* ID_max;
extern MMMTheader* ID_level;
extern MMMTheader* ID_has;
extern MMMTheader* ID_args;
extern MMMTheader* ID_exp;
extern MMMTheader* ID_sysassign;
extern MMMTheader* ID_sysdelete;
extern MMMTheader* ID_testtype;
extern MMMTheader* ID_contains;
extern MMMTheader* ID_float;
extern MMMTheader* ID_lcoeff;
extern MMMTheader* ID_divide;
extern MMMTheader* ID_indets;
extern MMMTheader* ID_remember;
extern MMMTheader* ID_noExpose;
extern MMMTheader* ID_Cyclic;
extern MMMTheader* ID_protecterror;
extern MMMTheader* ID_anonymous;
extern MMMTheader* ID_Error;
extern MMMTheader* ID_Warning;
extern MMMTheader* ID_User;
extern MMMTheader* ID_None;
extern MMMTheader* ID_DOM_SET;

// The table of all domains by key (the evaluator makes it).
extern MMMTheader* MEVV_DOMAIN_ASS_MEM;

#endif
