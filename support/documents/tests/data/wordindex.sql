-- The word index as the system expects it (no program creates these two
-- tables). WID is given by the server; the unique key on WSTR is what keeps
-- two programs that file the same new word at once from giving it two
-- numbers. Statements end with ";" at the end of a line.
CREATE TABLE ORVIK_WORD (
  WID INT NOT NULL AUTO_INCREMENT,
  WSTR VARCHAR(200) NOT NULL,
  PRIMARY KEY (WID),
  UNIQUE (WSTR)
) ENGINE=InnoDb;
CREATE TABLE ORVIK_LEX (
  WID INT NOT NULL,
  STATIONID INT NOT NULL,
  SEQNO INT NOT NULL
) ENGINE=InnoDb;
CREATE INDEX K1 ON ORVIK_LEX (STATIONID, SEQNO);
