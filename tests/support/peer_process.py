"""What the test peers share: how a peer tells the test its port, and how it
ends with the test that started it (support/python_peer.h)."""
import os
import sys
import threading


def announce(port):
    """Prints "PORT <n>" and exits the process once standard input closes."""
    print("PORT", port, flush=True)

    def exit_when_parent_goes():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=exit_when_parent_goes, daemon=True).start()
