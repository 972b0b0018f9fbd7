-- The stored documents' keys and text, as the lexicon reindex reads them
-- (the word index's tables come from the word index writer's own fixture).
-- Statements end with ";" at the end of a line.
CREATE TABLE ORVIK_MAIN (
  STATIONID INT NOT NULL,
  SEQNO INT NOT NULL,
  TEXTIN LONGBLOB,
  PRIMARY KEY (STATIONID, SEQNO)
) ENGINE=InnoDb;
