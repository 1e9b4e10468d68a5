// Persistent code numbers of the native functions that kernel objects can
// refer to. They are written to save files and mcode, so every number stays
// exactly as it is here; gaps are unused numbers. Each module registers its
// own functions under these numbers (store/mtr_code.h).
#ifndef KALIX_KERNEL_STORE_MTR_CODES_H
#define KALIX_KERNEL_STORE_MTR_CODES_H

#include <cstddef>
#include <cstdint>

// 100 to 149: evaluator.
constexpr int32_t MTR_CODE_MEV_eval_interpreter = 100;
constexpr int32_t MTR_CODE_MEV_eval_index = 102;
constexpr int32_t MTR_CODE_MEV_eval_procdef = 103;
constexpr int32_t MTR_CODE_MEV_eval_gprof = 104;
constexpr int32_t MTR_CODE_MEV_eval_not = 105;
constexpr int32_t MTR_CODE_MEV_eval_sys_func_args = 106;
constexpr int32_t MTR_CODE_MEV_eval_op_plusmult = 107;
constexpr int32_t MTR_CODE_MEV_eval_op_power = 108;
constexpr int32_t MTR_CODE_MEV_eval_op_fconcat = 109;
constexpr int32_t MTR_CODE_MEV_eval_index_val = 110;
constexpr int32_t MTR_CODE_MEV_eval_domainfunccall = 111;
constexpr int32_t MTR_CODE_MEV_eval_act_proc_env = 116;
constexpr int32_t MTR_CODE_MEV_eval_eval_entry = 117;

// 150 to 199: frames.
constexpr int32_t MTR_CODE_MFR_eval_frame = 150;
constexpr int32_t MTR_CODE_MFR_eval_rootFrame = 151;
constexpr int32_t MTR_CODE_MFR_eval_parentFrame = 152;

// 200 to 299: environment-variable hooks.
constexpr int32_t MTR_CODE_MID_change_digits = 200;
constexpr int32_t MTR_CODE_MID_change_pi = 203;
constexpr int32_t MTR_CODE_MID_read_pi = 204;
constexpr int32_t MTR_CODE_MID_change_euler = 205;
constexpr int32_t MTR_CODE_MID_read_euler = 206;
constexpr int32_t MTR_CODE_MID_change_history = 207;
constexpr int32_t MTR_CODE_MID_change_level = 208;
constexpr int32_t MTR_CODE_MID_change_maxlevel = 209;
constexpr int32_t MTR_CODE_MID_read_level = 211;
constexpr int32_t MTR_CODE_MID_change_textwidth = 212;
constexpr int32_t MTR_CODE_MID_change_read_path = 213;
constexpr int32_t MTR_CODE_MID_change_write_path = 214;
constexpr int32_t MTR_CODE_MID_change_lib_path = 215;
constexpr int32_t MTR_CODE_MID_change_pack_path = 216;
constexpr int32_t MTR_CODE_MID_change_pretty_print = 217;
constexpr int32_t MTR_CODE_MID_eval_properties = 218;
constexpr int32_t MTR_CODE_MID_change_maxdepth = 219;
constexpr int32_t MTR_CODE_MID_read_history = 225;
constexpr int32_t MTR_CODE_MID_read_textwidth = 226;
constexpr int32_t MTR_CODE_MID_read_pretty_print = 227;
constexpr int32_t MTR_CODE_MID_read_digits = 228;
constexpr int32_t MTR_CODE_MID_read_maxlevel = 229;
constexpr int32_t MTR_CODE_MID_read_maxdepth = 230;
constexpr int32_t MTR_CODE_MID_read_lib_path = 232;
constexpr int32_t MTR_CODE_MID_read_read_path = 233;
constexpr int32_t MTR_CODE_MID_read_write_path = 234;
constexpr int32_t MTR_CODE_MID_change_catalan = 235;
constexpr int32_t MTR_CODE_MID_read_catalan = 236;
constexpr int32_t MTR_CODE_MID_change_order = 237;
constexpr int32_t MTR_CODE_MID_read_order = 238;
constexpr int32_t MTR_CODE_MID_read_pack_path = 239;
constexpr int32_t MTR_CODE_MID_change_maxeffort = 240;
constexpr int32_t MTR_CODE_MID_read_maxeffort = 241;

// 300 to 399: files.
constexpr int32_t MTR_CODE_MFO_eval_fclose = 300;
constexpr int32_t MTR_CODE_MFO_eval_finput = 301;
constexpr int32_t MTR_CODE_MFO_eval_fopen = 302;
constexpr int32_t MTR_CODE_MFO_eval_fprint = 303;
constexpr int32_t MTR_CODE_MFO_eval_ftextinput = 304;
constexpr int32_t MTR_CODE_MFO_eval_protocol = 305;
constexpr int32_t MTR_CODE_MFO_eval_fread = 306;
constexpr int32_t MTR_CODE_MFO_eval_write = 307;
constexpr int32_t MTR_CODE_MFO_eval_fname = 308;
constexpr int32_t MTR_CODE_MFO_eval_readbytes = 309;
constexpr int32_t MTR_CODE_MFO_eval_writebytes = 310;
constexpr int32_t MTR_CODE_MFO_eval_flock = 311;
constexpr int32_t MTR_CODE_MFO_eval_unlock = 312;
constexpr int32_t MTR_CODE_MFO_eval_to64 = 313;
constexpr int32_t MTR_CODE_MFO_eval_from64 = 314;
constexpr int32_t MTR_CODE_MFO_eval_writeContent = 315;

// 400 to 499: intervals.
constexpr int32_t MTR_CODE_MIV_eval_hull = 400;
constexpr int32_t MTR_CODE_MIV_eval_iv = 401;
constexpr int32_t MTR_CODE_MIV_ln = 402;
constexpr int32_t MTR_CODE_MIV_exp = 403;
constexpr int32_t MTR_CODE_MIV_sin = 404;
constexpr int32_t MTR_CODE_MIV_sinh = 405;
constexpr int32_t MTR_CODE_MIV_atan = 406;
constexpr int32_t MTR_CODE_MIV_eval_interval = 407;
constexpr int32_t MTR_CODE_MIV_eval_set2expr = 408;
constexpr int32_t MTR_CODE_MIV_arg = 409;
constexpr int32_t MTR_CODE_MIV_abs = 410;

// 500 to 599: polynomials.
constexpr int32_t MTR_CODE_MPO_eval_coeff = 500;
constexpr int32_t MTR_CODE_MPO_eval_icontent = 501;
constexpr int32_t MTR_CODE_MPO_eval_degree = 502;
constexpr int32_t MTR_CODE_MPO_eval_degreevec = 503;
constexpr int32_t MTR_CODE_MPO_eval_divide = 504;
constexpr int32_t MTR_CODE_MPO_eval_evalp = 505;
constexpr int32_t MTR_CODE_MPO_eval_expr = 506;
constexpr int32_t MTR_CODE_MPO_eval_genpoly = 507;
constexpr int32_t MTR_CODE_MPO_eval_iszero = 508;
constexpr int32_t MTR_CODE_MPO_eval_lcoeff = 509;
constexpr int32_t MTR_CODE_MPO_eval_lterm = 510;
constexpr int32_t MTR_CODE_MPO_eval_mapcoeffs = 511;
constexpr int32_t MTR_CODE_MPO_eval_multcoeffs = 512;
constexpr int32_t MTR_CODE_MPO_eval_norm = 513;
constexpr int32_t MTR_CODE_MPO_eval_nterms = 514;
constexpr int32_t MTR_CODE_MPO_eval_nthcoeff = 515;
constexpr int32_t MTR_CODE_MPO_eval_nthterm = 516;
constexpr int32_t MTR_CODE_MPO_eval_pdivide = 517;
constexpr int32_t MTR_CODE_MPO_eval_poly = 518;
constexpr int32_t MTR_CODE_MPO_eval_tcoeff = 519;
constexpr int32_t MTR_CODE_MPO_eval_lmonomial = 520;
constexpr int32_t MTR_CODE_MPO_eval_nthmonomial = 521;
constexpr int32_t MTR_CODE_MPO_eval_Dpoly = 522;
constexpr int32_t MTR_CODE_MPO_eval_ldegree = 523;
constexpr int32_t MTR_CODE_MPO_eval_poly2list = 524;
constexpr int32_t MTR_CODE_MPO_eval_rpoly = 525;
constexpr int32_t MTR_CODE_MPO_eval_pindets = 526;
constexpr int32_t MTR_CODE_MPO_eval_monomials = 527;

// 600 to 699: operands and substitution.
constexpr int32_t MTR_CODE_MSU_eval_domtype = 600;
constexpr int32_t MTR_CODE_MSU_eval_extnops = 601;
constexpr int32_t MTR_CODE_MSU_eval_extop = 602;
constexpr int32_t MTR_CODE_MSU_eval_extsubsop = 603;
constexpr int32_t MTR_CODE_MSU_eval_nops = 604;
constexpr int32_t MTR_CODE_MSU_eval_op = 605;
constexpr int32_t MTR_CODE_MSU_eval_subs = 606;
constexpr int32_t MTR_CODE_MSU_eval_subsex = 607;
constexpr int32_t MTR_CODE_MSU_eval_subsop = 608;
constexpr int32_t MTR_CODE_MSU_eval_testtype = 609;
constexpr int32_t MTR_CODE_MSU_eval_type = 610;

// 700 to 799: strings.
constexpr int32_t MTR_CODE_MSR_eval_strmatch = 701;
constexpr int32_t MTR_CODE_MSR_eval_substring = 702;
constexpr int32_t MTR_CODE_MSR_eval_tbl2text = 703;
constexpr int32_t MTR_CODE_MSR_eval_text2list = 704;
constexpr int32_t MTR_CODE_MSR_eval_text2tbl = 705;
constexpr int32_t MTR_CODE_MSR_eval_collapsews = 706;

// 800 to 899: operators and domains.
constexpr int32_t MTR_CODE_MEE_eval_mod = 800;
constexpr int32_t MTR_CODE_MEE_eval_modp = 801;
constexpr int32_t MTR_CODE_MEE_eval_mods = 802;
constexpr int32_t MTR_CODE_MEE_eval_slot = 803;
constexpr int32_t MTR_CODE_MEE_eval_seqgen = 804;
constexpr int32_t MTR_CODE_MEE_eval_and = 805;
constexpr int32_t MTR_CODE_MEE_eval_concat = 806;
constexpr int32_t MTR_CODE_MEE_eval_fconcat = 807;
constexpr int32_t MTR_CODE_MEE_eval_equal = 808;
constexpr int32_t MTR_CODE_MEE_eval_exprseq = 809;
constexpr int32_t MTR_CODE_MEE_eval_intersect = 810;
constexpr int32_t MTR_CODE_MEE_eval_leequal = 811;
constexpr int32_t MTR_CODE_MEE_eval_less = 812;
constexpr int32_t MTR_CODE_MEE_eval_minus = 813;
constexpr int32_t MTR_CODE_MEE_eval_div = 814;
constexpr int32_t MTR_CODE_MEE_eval_mult = 815;
constexpr int32_t MTR_CODE_MEE_eval_or = 816;
constexpr int32_t MTR_CODE_MEE_eval_plus = 817;
constexpr int32_t MTR_CODE_MEE_eval_power = 818;
constexpr int32_t MTR_CODE_MEE_eval_range = 819;
constexpr int32_t MTR_CODE_MEE_eval_unequal = 820;
constexpr int32_t MTR_CODE_MEE_eval_union = 821;
constexpr int32_t MTR_CODE_MEE_eval_built_in = 822;
constexpr int32_t MTR_CODE_MEE_eval_func_env = 823;
constexpr int32_t MTR_CODE_MEE_eval_new_domain = 824;
constexpr int32_t MTR_CODE_MEE_eval_new_extelement = 825;
constexpr int32_t MTR_CODE_MEE_eval_context = 827;
constexpr int32_t MTR_CODE_MEE_eval_negate = 828;
constexpr int32_t MTR_CODE_MEE_eval_invert = 829;
constexpr int32_t MTR_CODE_MEE_eval_divex = 830;
constexpr int32_t MTR_CODE_MEE_eval_subtract = 831;
constexpr int32_t MTR_CODE_MEE_eval_float_mult = 832;
constexpr int32_t MTR_CODE_MEE_eval_float_plus = 833;
constexpr int32_t MTR_CODE_MEE_eval_float_power = 834;
constexpr int32_t MTR_CODE_MEE_eval_lazy_and = 835;
constexpr int32_t MTR_CODE_MEE_eval_lazy_or = 836;
constexpr int32_t MTR_CODE_MEE_eval_seqin = 837;
constexpr int32_t MTR_CODE_MEE_eval_seqstep = 838;

// 900 to 999: statements.
constexpr int32_t MTR_CODE_MES_eval_assign = 900;
constexpr int32_t MTR_CODE_MES_eval_break = 901;
constexpr int32_t MTR_CODE_MES_eval_case = 902;
constexpr int32_t MTR_CODE_MES_eval_for = 903;
constexpr int32_t MTR_CODE_MES_eval_for_down = 904;
constexpr int32_t MTR_CODE_MES_eval_for_in = 905;
constexpr int32_t MTR_CODE_MES_eval_if = 908;
constexpr int32_t MTR_CODE_MES_eval_next = 909;
constexpr int32_t MTR_CODE_MES_eval_quit = 911;
constexpr int32_t MTR_CODE_MES_eval_repeat = 912;
constexpr int32_t MTR_CODE_MES_eval_stmtseq = 913;
constexpr int32_t MTR_CODE_MES_eval_while = 914;
constexpr int32_t MTR_CODE_MES_eval_return = 915;
constexpr int32_t MTR_CODE_MES_eval_sysassign = 916;
constexpr int32_t MTR_CODE_MES_eval_delete = 917;
constexpr int32_t MTR_CODE_MES_eval_sysdelete = 918;
constexpr int32_t MTR_CODE_MES_eval_share = 919;
constexpr int32_t MTR_CODE_MES_eval_save = 921;

// 1000 to 1097: system functions.
constexpr int32_t MTR_CODE_MSY_eval_arith_func = 1000;
constexpr int32_t MTR_CODE_MSY_eval_trans_func = 1001;
constexpr int32_t MTR_CODE_MSY_fact = 1002;
constexpr int32_t MTR_CODE_MSY_round = 1003;
constexpr int32_t MTR_CODE_MSY_trunc = 1004;
constexpr int32_t MTR_CODE_MSY_eval_map = 1005;
constexpr int32_t MTR_CODE_MSY_eval_sort = 1006;
constexpr int32_t MTR_CODE_MSY_eval_anames = 1007;
constexpr int32_t MTR_CODE_MSY_eval_append = 1008;
constexpr int32_t MTR_CODE_MSY_eval_lasterror = 1009;
constexpr int32_t MTR_CODE_MSY_eval_bool = 1010;
constexpr int32_t MTR_CODE_MSY_eval_bytes = 1011;
constexpr int32_t MTR_CODE_MSY_eval_contains = 1012;
constexpr int32_t MTR_CODE_MSY_eval_error = 1013;
constexpr int32_t MTR_CODE_MSY_eval_eval = 1014;
constexpr int32_t MTR_CODE_MSY_eval_float = 1015;
constexpr int32_t MTR_CODE_MSY_eval_help = 1016;
constexpr int32_t MTR_CODE_MSY_eval_history = 1017;
constexpr int32_t MTR_CODE_MSY_eval_hold = 1018;
constexpr int32_t MTR_CODE_MSY_eval_ifactor = 1019;
constexpr int32_t MTR_CODE_MSY_eval_indets = 1020;
constexpr int32_t MTR_CODE_MSY_eval_input = 1021;
constexpr int32_t MTR_CODE_MSY_eval_ithprime = 1022;
constexpr int32_t MTR_CODE_MSY_eval_last = 1023;
constexpr int32_t MTR_CODE_MSY_eval_level = 1024;
constexpr int32_t MTR_CODE_MSY_eval_warning = 1025;
constexpr int32_t MTR_CODE_MSY_eval_pari3_func = 1026;
constexpr int32_t MTR_CODE_MSY_eval_null = 1028;
constexpr int32_t MTR_CODE_MSY_eval_phi = 1029;
constexpr int32_t MTR_CODE_MSY_eval_print = 1030;
constexpr int32_t MTR_CODE_MSY_eval_strprint = 1031;
constexpr int32_t MTR_CODE_MSY_eval_reset = 1032;
constexpr int32_t MTR_CODE_MSY_eval_rtime = 1033;
constexpr int32_t MTR_CODE_MSY_eval_sysname = 1034;
constexpr int32_t MTR_CODE_MSY_eval_testargs = 1035;
constexpr int32_t MTR_CODE_MSY_eval_text2expr = 1036;
constexpr int32_t MTR_CODE_MSY_eval_textinput = 1037;
constexpr int32_t MTR_CODE_MSY_eval_time = 1038;
constexpr int32_t MTR_CODE_MSY_eval_traperror = 1039;
constexpr int32_t MTR_CODE_MSY_eval_val = 1040;
constexpr int32_t MTR_CODE_MSY_igcd = 1041;
constexpr int32_t MTR_CODE_MSY_igcdex = 1042;
constexpr int32_t MTR_CODE_MSY_ilcm = 1043;
constexpr int32_t MTR_CODE_MSY_sign = 1044;
constexpr int32_t MTR_CODE_MSY_eval_max = 1045;
constexpr int32_t MTR_CODE_MSY_eval_min = 1046;
constexpr int32_t MTR_CODE_MSY_eval_powermod = 1047;
constexpr int32_t MTR_CODE_MSY_eval_expr2text = 1048;
constexpr int32_t MTR_CODE_MSY_eval_parser_callback = 1049;
constexpr int32_t MTR_CODE_MSY_eval_id = 1050;
constexpr int32_t MTR_CODE_MSY_eval_igamma = 1051;
constexpr int32_t MTR_CODE_MSY_eval_isqrt = 1052;
constexpr int32_t MTR_CODE_MSY_eval_system = 1053;
constexpr int32_t MTR_CODE_MSY_eval_genident = 1056;
constexpr int32_t MTR_CODE_MSY_eval_zip = 1057;
constexpr int32_t MTR_CODE_MSY_eval_select = 1058;
constexpr int32_t MTR_CODE_MSY_eval_getpid = 1059;
constexpr int32_t MTR_CODE_MSY_eval_has = 1060;
constexpr int32_t MTR_CODE_MSY_eval_pref = 1061;
constexpr int32_t MTR_CODE_MSY_eval_sysorder = 1062;
constexpr int32_t MTR_CODE_MSY_eval_hasfloat = 1063;
constexpr int32_t MTR_CODE_MSY_eval_protected = 1065;
constexpr int32_t MTR_CODE_MSY_eval_parser_config = 1066;
constexpr int32_t MTR_CODE_MSY_eval_split = 1067;
constexpr int32_t MTR_CODE_MSY_eval_lllint = 1068;
constexpr int32_t MTR_CODE_MSY_eval_userinfo = 1069;
constexpr int32_t MTR_CODE_MSY_eval_userinfo_level = 1070;
constexpr int32_t MTR_CODE_MSY_eval_length = 1071;
constexpr int32_t MTR_CODE_MCL_eval_clientObject = 1072;
constexpr int32_t MTR_CODE_MCL_eval_clientCall = 1073;
constexpr int32_t MTR_CODE_MSY_eval_output_format = 1074;
constexpr int32_t MTR_CODE_MSY_eval_output_type = 1075;
constexpr int32_t MTR_CODE_MCL_eval_clientMessage = 1076;
constexpr int32_t MTR_CODE_MSY_eval_getlasterror = 1077;

// 1098 to 1199: output.
constexpr int32_t MTR_CODE_MIO_out_prefix_op = 1098;
constexpr int32_t MTR_CODE_MIO_out_postfix_op = 1099;
constexpr int32_t MTR_CODE_MIO_out_stand_op = 1100;
constexpr int32_t MTR_CODE_MIO_out_stand_sys_func = 1101;
constexpr int32_t MTR_CODE_MIO_out_assign = 1102;
constexpr int32_t MTR_CODE_MIO_out_break = 1103;
constexpr int32_t MTR_CODE_MIO_out_case = 1104;
constexpr int32_t MTR_CODE_MIO_out_slot = 1105;
constexpr int32_t MTR_CODE_MIO_out_for = 1106;
constexpr int32_t MTR_CODE_MIO_out_for_down = 1107;
constexpr int32_t MTR_CODE_MIO_out_for_in = 1108;
constexpr int32_t MTR_CODE_MIO_out_delete = 1109;
constexpr int32_t MTR_CODE_MIO_out_if = 1111;
constexpr int32_t MTR_CODE_MIO_out_index = 1112;
constexpr int32_t MTR_CODE_MIO_out_next = 1113;
constexpr int32_t MTR_CODE_MIO_out_quit = 1115;
constexpr int32_t MTR_CODE_MIO_out_repeat = 1116;
constexpr int32_t MTR_CODE_MIO_out_seqgen = 1118;
constexpr int32_t MTR_CODE_MIO_out_while = 1119;
constexpr int32_t MTR_CODE_MIO_out_not = 1120;
constexpr int32_t MTR_CODE_MIO_out_invert = 1121;
constexpr int32_t MTR_CODE_MIO_out_negate = 1122;
constexpr int32_t MTR_CODE_MIO_out_subtract = 1123;
constexpr int32_t MTR_CODE_MIO_out_divex = 1124;
constexpr int32_t MTR_CODE_MIO_out_seqin = 1125;
constexpr int32_t MTR_CODE_MIO_out_save = 1126;
constexpr int32_t MTR_CODE_MIO_out_seqstep = 1127;
constexpr int32_t MTR_CODE_MIO_out_cat_debug = 1130;
constexpr int32_t MTR_CODE_MIO_out_cat_ident = 1131;
constexpr int32_t MTR_CODE_MIO_out_cat_string = 1132;
constexpr int32_t MTR_CODE_MIO_out_cat_bool = 1133;
constexpr int32_t MTR_CODE_MIO_out_cat_null = 1134;
constexpr int32_t MTR_CODE_MIO_out_cat_nil = 1135;
constexpr int32_t MTR_CODE_MIO_out_cat_failed = 1136;
constexpr int32_t MTR_CODE_MIO_out_cat_set = 1137;
constexpr int32_t MTR_CODE_MIO_out_cat_stat_list = 1138;
constexpr int32_t MTR_CODE_MIO_out_cat_table = 1139;
constexpr int32_t MTR_CODE_MIO_out_cat_exec = 1140;
constexpr int32_t MTR_CODE_MIO_out_cat_func_env = 1141;
constexpr int32_t MTR_CODE_MIO_print_number = 1144;
constexpr int32_t MTR_CODE_MIO_print_complex_number = 1145;
constexpr int32_t MTR_CODE_MIO_out_cat_array = 1146;
constexpr int32_t MTR_CODE_MIO_print_interval = 1147;

// 1200 to 1249: modules.
constexpr int32_t MTR_CODE_MDM_eval_exec = 1200;
constexpr int32_t MTR_CODE_MDM_eval_external = 1201;
constexpr int32_t MTR_CODE_MDM_eval_loadmod = 1202;
constexpr int32_t MTR_CODE_MDM_eval_unloadmod = 1203;

// 1250 to 1299: directed rounding.
constexpr int32_t MTR_CODE_MSY_eval_rdround = 1250;
constexpr int32_t MTR_CODE_MSY_eval_rdint2float = 1251;
constexpr int32_t MTR_CODE_MSY_eval_rdabs = 1252;
constexpr int32_t MTR_CODE_MSY_eval_rdneg = 1253;
constexpr int32_t MTR_CODE_MSY_eval_rdadd = 1254;
constexpr int32_t MTR_CODE_MSY_eval_rdsub = 1255;
constexpr int32_t MTR_CODE_MSY_eval_rdmul = 1256;
constexpr int32_t MTR_CODE_MSY_eval_rddiv = 1257;
constexpr int32_t MTR_CODE_MSY_eval_rdfloat2text = 1258;
constexpr int32_t MTR_CODE_MSY_eval_rdtext2float = 1259;
constexpr int32_t MTR_CODE_MSY_eval_rdisfinite = 1260;
constexpr int32_t MTR_CODE_MSY_eval_rdgetsign = 1261;

// 1300 to 1399: library functions.
constexpr int32_t MTR_CODE_bigprem = 1300;
constexpr int32_t MTR_CODE_gabs = 1301;
constexpr int32_t MTR_CODE_gceil = 1302;
constexpr int32_t MTR_CODE_gfloor = 1303;
constexpr int32_t MTR_CODE_gfrac = 1304;
constexpr int32_t MTR_CODE_isprime = 1305;
constexpr int32_t MTR_CODE_gach = 1306;
constexpr int32_t MTR_CODE_gacos = 1307;
constexpr int32_t MTR_CODE_gash = 1308;
constexpr int32_t MTR_CODE_gasin = 1309;
constexpr int32_t MTR_CODE_gatan = 1310;
constexpr int32_t MTR_CODE_gath = 1311;
constexpr int32_t MTR_CODE_gch = 1312;
constexpr int32_t MTR_CODE_gcos = 1313;
constexpr int32_t MTR_CODE_gexp = 1314;
constexpr int32_t MTR_CODE_glog = 1315;
constexpr int32_t MTR_CODE_gsh = 1316;
constexpr int32_t MTR_CODE_gsin = 1317;
constexpr int32_t MTR_CODE_gsqrt = 1318;
constexpr int32_t MTR_CODE_gtan = 1319;
constexpr int32_t MTR_CODE_gth = 1320;
constexpr int32_t MTR_CODE_gzeta = 1321;
constexpr int32_t MTR_CODE_ggamma = 1322;
constexpr int32_t MTR_CODE_gpsi = 1323;
constexpr int32_t MTR_CODE_gerfc = 1324;
constexpr int32_t MTR_CODE_eint1 = 1325;
constexpr int32_t MTR_CODE_gsinint = 1328;
constexpr int32_t MTR_CODE_gcosint = 1329;
constexpr int32_t MTR_CODE_MSY_eval_int2text = 1330;
constexpr int32_t MTR_CODE_MSY_eval_text2int = 1331;
constexpr int32_t MTR_CODE_mpexp1 = 1332;
constexpr int32_t MTR_CODE_ibeta = 1333;

// 1800 to 1899: numbers.
constexpr int32_t MTR_CODE_MCA_eval_frandom = 1800;
constexpr int32_t MTR_CODE_MCA_eval_isnonzero = 1801;
constexpr int32_t MTR_CODE_MCA_eval_isless = 1802;
constexpr int32_t MTR_CODE_MCA_eval_lambertW = 1803;

// 2000 to 2100: arrays, tables, expand, debugger, differentiation, closures.
constexpr int32_t MTR_CODE_MAR_eval_array = 2000;
constexpr int32_t MTR_CODE_MAR_eval_assign_elems = 2001;
constexpr int32_t MTR_CODE_MTA_eval_table_call = 2040;
constexpr int32_t MTR_CODE_MXP_eval_expand = 2060;
constexpr int32_t MTR_CODE_MDB_eval_debug = 2080;
constexpr int32_t MTR_CODE_MDB_eval_gcov = 2082;
constexpr int32_t MTR_CODE_MDF_eval_diff = 2090;
constexpr int32_t MTR_CODE_MPE_eval_copyClosure = 2100;

// Number of codes above.
constexpr size_t MTR_CODE_COUNT = 354;

// Every code number with the name of its function, in ascending order.
struct MTRT_code_number {
    int32_t number;
    const char* name;
};
extern const MTRT_code_number MTRV_code_numbers[MTR_CODE_COUNT];

#endif
