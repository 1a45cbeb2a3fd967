/* The floor of reading a table from MariaDB: a bare loop over libmariadb,
 * reading every row of "select * from T" unbuffered and touching every
 * field's length. What corvane's open and query page are measured against.
 *
 *   corvane_floor_mariadb TABLE     (the CORVANE_TEST_MYSQL_* variables say where) */
#include "FloorCommon.h"

#include <mysql.h>

int main(int argc, char *argv[]) {
    if (argc != 2) {
        fputs("usage: corvane_floor_mariadb TABLE\n", stderr);
        return 2;
    }
    MYSQL *mysql = mysql_init(NULL);
    if (mysql == NULL)
        return 1;
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (mysql_real_connect(
            mysql, floor_required("CORVANE_TEST_MYSQL_HOST"), floor_required("CORVANE_TEST_MYSQL_USER"),
            floor_required("CORVANE_TEST_MYSQL_PASSWORD"), floor_required("CORVANE_TEST_MYSQL_DATABASE"),
            (unsigned)atoi(floor_required("CORVANE_TEST_MYSQL_PORT")), NULL, 0) == NULL) {
        fprintf(stderr, "corvane_floor_mariadb: %s\n", mysql_error(mysql));
        return 1;
    }
    char query[512];
    snprintf(query, sizeof query, "select * from `%s`", argv[1]);

    /* Connected beforehand, as corvane_bench is: only the read is measured. */
    const floor_measurement m = floor_start();
    if (mysql_real_query(mysql, query, strlen(query)) != 0) {
        fprintf(stderr, "corvane_floor_mariadb: %s\n", mysql_error(mysql));
        return 1;
    }
    MYSQL_RES *result = mysql_use_result(mysql);
    if (result == NULL) {
        fprintf(stderr, "corvane_floor_mariadb: %s\n", mysql_error(mysql));
        return 1;
    }
    const unsigned columns = mysql_num_fields(result);
    long long rows = 0;
    long long bytes = 0;
    while (mysql_fetch_row(result) != NULL) {
        const unsigned long *lengths = mysql_fetch_lengths(result);
        for (unsigned column = 0; column < columns; ++column)
            bytes += (long long)lengths[column];
        ++rows;
    }
    if (mysql_errno(mysql) != 0) {
        fprintf(stderr, "corvane_floor_mariadb: %s\n", mysql_error(mysql));
        return 1;
    }
    mysql_free_result(result);
    floor_print(&m, rows, bytes);
    mysql_close(mysql);
    return 0;
}
