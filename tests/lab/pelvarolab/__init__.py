"""The test lab: the lab's web services and an FTP server on 127.0.0.1, with a
request journal and switchable faults, for the station's tests and demo runs."""
