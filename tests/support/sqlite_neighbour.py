"""Another program on the same SQLite file, as a database browser, a report
script or a backup tool would be (support/sqlite_neighbour.h). Run with
/usr/bin/python3:

  sqlite_neighbour.py reopen PATH     opens the file, reads it and closes it, over and over
  sqlite_neighbour.py write PATH      writes rows of a table of its own, each
                                      transaction held open a while, over and over
  sqlite_neighbour.py hold PATH MS    holds the write lock for MS milliseconds, once
  sqlite_neighbour.py hold_all PATH MS   the same in exclusive locking mode, which
                                      keeps readers out as well
  sqlite_neighbour.py read PATH       holds one read transaction open until it stops

Prints "READY" once it has done it the first time (hold: once it holds the
lock) and "DONE" when a hold ends. Stops, closing its connection, once
standard input closes, and then prints how many rounds it made as
"ROUNDS <n>"; a failure of SQLite ends it at once with "FAILED <reason>"."""
import sqlite3
import sys
import threading
import time

BUSY_SECONDS = 15


def connect(path):
    return sqlite3.connect(path, timeout=BUSY_SECONDS, isolation_level=None)


def reopen(path, stop):
    rounds = 0
    while not stop.is_set():
        connection = connect(path)
        connection.execute("SELECT count(*) FROM sqlite_master").fetchone()
        connection.close()
        rounds += 1
        if rounds == 1:
            print("READY", flush=True)
        time.sleep(0.02)
    return rounds


def write(path, stop):
    connection = connect(path)
    connection.execute("CREATE TABLE IF NOT EXISTS neighbour (n INTEGER)")
    rounds = 0
    while not stop.is_set():
        connection.execute("BEGIN IMMEDIATE")
        connection.execute("INSERT INTO neighbour VALUES (?)", (rounds,))
        time.sleep(0.2)
        connection.execute("COMMIT")
        rounds += 1
        if rounds == 1:
            print("READY", flush=True)
        time.sleep(0.05)
    connection.close()
    return rounds


def hold(path, stop, milliseconds, readers_too=False):
    connection = connect(path)
    if readers_too:
        connection.execute("PRAGMA locking_mode=EXCLUSIVE")
    connection.execute("BEGIN EXCLUSIVE")
    print("READY", flush=True)
    stop.wait(milliseconds / 1000)
    connection.execute("COMMIT")
    if readers_too:
        # Exclusive locking mode keeps the lock until the connection closes.
        connection.close()
    print("DONE", flush=True)
    stop.wait()
    if not readers_too:
        connection.close()
    return 1


def read(path, stop):
    connection = connect(path)
    connection.execute("BEGIN")
    connection.execute("SELECT count(*) FROM sqlite_master").fetchone()
    print("READY", flush=True)
    stop.wait()
    connection.execute("COMMIT")
    connection.close()
    return 1


def main():
    mode, path = sys.argv[1], sys.argv[2]
    stop = threading.Event()

    def stop_when_parent_goes():
        sys.stdin.read()
        stop.set()

    threading.Thread(target=stop_when_parent_goes, daemon=True).start()
    try:
        if mode == "reopen":
            rounds = reopen(path, stop)
        elif mode == "write":
            rounds = write(path, stop)
        elif mode == "read":
            rounds = read(path, stop)
        else:
            rounds = hold(path, stop, int(sys.argv[3]), mode == "hold_all")
    except sqlite3.Error as failure:
        print("FAILED", failure, flush=True)
        sys.exit(1)
    print("ROUNDS", rounds, flush=True)


main()
