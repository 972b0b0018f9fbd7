-- The tables of the mail, import and signature work that the system uses
-- but does not create, as a site's MySQL database has them. The send log
-- and the directory groups are left out: the e-mail thread makes them.
CREATE TABLE orvik_users (
  USERID VARCHAR(50) NOT NULL,
  PASSWD5 VARCHAR(32),
  STATIONID INT NOT NULL,
  STOREID VARCHAR(10),
  USRTYPE INT NOT NULL DEFAULT 0,
  VATNO VARCHAR(20),
  USRDATE INT,
  PRIMARY KEY (USERID)
) ENGINE=InnoDb;
CREATE TABLE orvik_srv_email (
  STATIONID INT NOT NULL,
  AFM VARCHAR(20) NOT NULL,
  EMAIL VARCHAR(200)
) ENGINE=InnoDb;
CREATE TABLE orvik_changelog (
  CHID INT NOT NULL AUTO_INCREMENT,
  STATIONID INT NOT NULL,
  SEQNO INT NOT NULL,
  ACTION INT,
  USERID VARCHAR(50),
  ACTIONDATE DATETIME,
  PRIMARY KEY (CHID)
) ENGINE=InnoDb;
CREATE TABLE PLU (
  ITM_ID VARCHAR(20) NOT NULL,
  DSPL_DESCR VARCHAR(100)
) ENGINE=InnoDb;
