-- Demo database for Corvane on MariaDB/MySQL: tables with Japanese and ASCII
-- names, integers, decimals, floating point, dates and timestamps, NULLs,
-- long text and binary values, a table without a key and a view.
-- Loading it again starts over from these rows.
DROP DATABASE IF EXISTS corvane_demo;
CREATE DATABASE corvane_demo CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
USE corvane_demo;

CREATE TABLE `社員` (
    `社員番号` INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `氏名` VARCHAR(40) NOT NULL,
    `部署` VARCHAR(20) NULL,
    `給与` DECIMAL(10, 2) NOT NULL,
    `入社日` DATE NOT NULL,
    `最終ログイン` DATETIME NULL,
    `備考` TEXT NULL
);
INSERT INTO `社員` (`氏名`, `部署`, `給与`, `入社日`, `最終ログイン`, `備考`) VALUES
    ('山田 太郎', '営業部', 320000.00, '2015-04-01', '2024-03-01 09:15:00', '東京本社勤務'),
    ('佐藤 花子', '開発部', 410500.50, '2012-10-16', '2024-03-02 18:42:07', NULL),
    ('鈴木 一郎', NULL, 258000.00, '2023-04-01', NULL, '研修中。配属先は未定'),
    ('高橋 美咲', '総務部', 298750.25, '2019-07-08', '2024-02-28 08:01:59', '電話: 03-1234-5678, 内線 204'),
    ('John Smith', '開発部', 385000.00, '2021-01-12', '2024-03-01 13:30:00', 'Remote, "part-time"');

CREATE TABLE `商品` (
    `商品コード` CHAR(6) NOT NULL PRIMARY KEY,
    `商品名` VARCHAR(60) NOT NULL,
    `単価` DECIMAL(9, 2) NOT NULL,
    `在庫数` INT NOT NULL,
    `重量kg` DOUBLE NULL,
    `写真` BLOB NULL
);
INSERT INTO `商品` VALUES
    ('A-0001', 'ボールペン（黒）', 120.00, 1500, 0.012, NULL),
    ('A-0002', 'ノート A5', 180.50, 820, 0.155, NULL),
    ('B-0100', 'ホッチキス', 980.00, 0, 0.21, x'89504E470D0A1A0A0000000D49484452'),
    ('C-2000', 'Desk lamp LED', 4980.00, 35, 1.8, NULL),
    ('C-2001', '椅子', 12800.00, 7, NULL, NULL);

CREATE TABLE customers (
    id INT NOT NULL PRIMARY KEY,
    name VARCHAR(60) NOT NULL,
    email VARCHAR(100) NULL,
    created_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP
);
INSERT INTO customers VALUES
    (1, '株式会社みらい商事', 'info@mirai.example', '2020-05-10 10:00:00'),
    (2, 'Acme Corporation', 'orders@acme.example', '2021-11-03 15:20:30'),
    (3, '個人 田中', NULL, '2023-08-19 21:05:00');

CREATE TABLE orders (
    order_id INT NOT NULL PRIMARY KEY,
    customer_id INT NOT NULL,
    product_code CHAR(6) NOT NULL,
    quantity INT NOT NULL,
    amount DECIMAL(12, 2) NOT NULL,
    ordered_at DATETIME NOT NULL,
    shipped_on DATE NULL,
    note TEXT NULL
);
INSERT INTO orders VALUES
    (1001, 1, 'A-0001', 100, 12000.00, '2024-01-15 09:30:00', '2024-01-17', NULL),
    (1002, 2, 'C-2000', 2, 9960.00, '2024-01-20 14:00:00', NULL, 'Deliver after 5 pm'),
    (1003, 1, 'B-0100', 5, 4900.00, '2024-02-01 11:11:11', '2024-02-02', '至急'),
    (1004, 3, 'C-2001', 1, 12800.00, '2024-02-29 23:59:59', NULL, NULL);

-- No key: two identical rows cannot be told apart by an update.
CREATE TABLE `メモ` (
    `日付` DATE NULL,
    `内容` VARCHAR(100) NULL
);
INSERT INTO `メモ` VALUES
    ('2024-03-01', '棚卸し'),
    ('2024-03-01', '棚卸し'),
    (NULL, 'date unknown');

CREATE VIEW `受注一覧` AS
SELECT o.order_id, c.name AS customer, p.`商品名`, o.quantity, o.amount, o.ordered_at
FROM orders o
JOIN customers c ON c.id = o.customer_id
JOIN `商品` p ON p.`商品コード` = o.product_code;
