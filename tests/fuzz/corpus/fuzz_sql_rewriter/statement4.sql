DROP TABLE IF EXISTS ##recent_client_files;
CREATE TABLE ##recent_client_files (FileName VARCHAR(255), FileDate FLOAT);