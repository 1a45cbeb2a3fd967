/* The floor of reading a table from Firebird: a bare loop over fbclient,
 * fetching every row of select * from "T" into an XSQLDA and touching every
 * column's length. What corvane's open and query page are measured against.
 *
 *   corvane_floor_firebird TABLE    (the CORVANE_TEST_FB_* variables say where) */
#include "FloorCommon.h"

#include <ibase.h>

/* Prints the messages of a status vector on one line and ends the program with 1. fb_interpret()
   gives one message per call and moves vector on, returning 0 after the last; status itself stays
   where it was. */
static void fail(const ISC_STATUS *status) {
    const ISC_STATUS *vector = status;
    char message[512];
    fputs("corvane_floor_firebird:", stderr);
    while (fb_interpret(message, sizeof message, &vector) > 0)
        fprintf(stderr, " %s", message);
    fputc('\n', stderr);
    exit(1);
}

/* Appends one string item to a database parameter block. */
static char *dpb_string(char *at, char item, const char *value) {
    /* An item is a tag byte, a length byte and the value without its terminating zero, so "UTF8"
       takes 6 bytes. The result points just past it, where the next item starts. */
    const size_t length = strlen(value);
    *at++ = item;
    *at++ = (char)length;
    memcpy(at, value, length);
    return at + length;
}

int main(int argc, char *argv[]) {
    if (argc != 2) {
        fputs("usage: corvane_floor_firebird TABLE\n", stderr);
        return 2;
    }
    char database[512];
    snprintf(database, sizeof database, "%s/%s:%s", floor_required("CORVANE_TEST_FB_HOST"),
             floor_required("CORVANE_TEST_FB_PORT"), floor_required("CORVANE_TEST_FB_DATABASE"));
    char dpb[512];
    char *end = dpb;
    *end++ = isc_dpb_version1;
    end = dpb_string(end, isc_dpb_user_name, floor_required("CORVANE_TEST_FB_USER"));
    end = dpb_string(end, isc_dpb_password, floor_required("CORVANE_TEST_FB_PASSWORD"));
    end = dpb_string(end, isc_dpb_lc_ctype, "UTF8");

    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    isc_stmt_handle stmt = 0;
    if (isc_attach_database(status, 0, database, &db, (short)(end - dpb), dpb))
        fail(status);
    /* A read-only transaction; with rec_version it reads the latest committed version of a row
       even while another transaction has an uncommitted change to it. */
    static char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                         isc_tpb_nowait};
    if (isc_start_transaction(status, &tr, 1, &db, (unsigned short)sizeof tpb, tpb))
        fail(status);
    char query[512];
    snprintf(query, sizeof query, "select * from \"%s\"", argv[1]);

    /* Attached beforehand, as corvane_bench is connected: only the read is measured. */
    const floor_measurement m = floor_start();
    if (isc_dsql_allocate_statement(status, &db, &stmt))
        fail(status);
    /* Starts with room for one column. sqln says how many fit, and prepare sets sqld to how many
       the statement returns. */
    XSQLDA *out = malloc(XSQLDA_LENGTH(1));
    out->version = SQLDA_VERSION1;
    out->sqln = 1;
    if (isc_dsql_prepare(status, &tr, &stmt, 0, query, SQL_DIALECT_V6, out))
        fail(status);
    /* For a table of 5 columns sqld is 5 against sqln 1, so a larger area is allocated and
       describe fills it from the statement already prepared. */
    if (out->sqld > out->sqln) {
        const short columns = out->sqld;
        free(out);
        out = malloc(XSQLDA_LENGTH(columns));
        out->version = SQLDA_VERSION1;
        out->sqln = columns;
        if (isc_dsql_describe(status, &stmt, SQL_DIALECT_V6, out))
            fail(status);
    }
    const short columns = out->sqld;
    short *nulls = calloc((size_t)columns, sizeof *nulls);
    for (short i = 0; i < columns; ++i) {
        XSQLVAR *var = &out->sqlvar[i];
        /* The lowest bit of sqltype only marks a column as nullable, so it is masked off. A
           VARYING value starts with a short holding its length, which sqllen does not include. */
        const int varying = (var->sqltype & ~1) == SQL_VARYING;
        var->sqldata = malloc((size_t)var->sqllen + (varying ? sizeof(short) : 0));
        var->sqlind = &nulls[i];
        var->sqltype |= 1; /* every column may be NULL here */
    }
    if (isc_dsql_execute(status, &tr, &stmt, SQL_DIALECT_V6, NULL))
        fail(status);
    long long rows = 0;
    long long bytes = 0;
    ISC_STATUS fetched;
    while ((fetched = isc_dsql_fetch(status, &stmt, SQL_DIALECT_V6, out)) == 0) {
        for (short i = 0; i < columns; ++i) {
            const XSQLVAR *var = &out->sqlvar[i];
            if (*var->sqlind < 0)
                continue;
            /* VARYING counts the length stored in the row, other types their declared size; a blob
               adds only the size of its id, as its contents are not fetched. */
            bytes += (var->sqltype & ~1) == SQL_VARYING ? *(const short *)var->sqldata : var->sqllen;
        }
        ++rows;
    }
    /* Fetch returns 100 after the last row; another nonzero value is an error. */
    if (fetched != 100)
        fail(status);
    if (isc_dsql_free_statement(status, &stmt, DSQL_drop))
        fail(status);
    floor_print(&m, rows, bytes);

    for (short i = 0; i < columns; ++i)
        free(out->sqlvar[i].sqldata);
    free(nulls);
    free(out);
    isc_commit_transaction(status, &tr);
    isc_detach_database(status, &db);
    return 0;
}
