CREATE TABLE #HeartBeatQuery (Dummy INT);
DROP TABLE #HeartBeatQuery;