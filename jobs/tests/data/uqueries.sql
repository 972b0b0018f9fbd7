-- The request tables of users' stored queries and a table to query (its
-- Greek row is added by the test, as 1253 text through a parameter).
CREATE TABLE orvik_uxquery (
  RXID INT NOT NULL PRIMARY KEY,
  UQUERY TEXT,
  QRYTITLE VARCHAR(200),
  QREADY INT NULL,
  CREDAYTIME DATETIME,
  STARTRUN DATETIME NULL,
  ENDRUN DATETIME NULL,
  QRESULT TEXT NULL
);
CREATE TABLE orvik_usrquery (
  RXID INT NOT NULL,
  EMAILTO VARCHAR(200)
);
CREATE TABLE customers (
  ID INT NOT NULL PRIMARY KEY,
  NAME VARCHAR(100),
  NOTE VARCHAR(100) NULL,
  AMOUNT DECIMAL(10,2)
);
INSERT INTO customers VALUES (2, 'Acme, Ltd', NULL, 0.00);
