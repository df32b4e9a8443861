# Environment for running the program and its tests on this machine.
# Qt WebEngine's sandbox cannot start as root.
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
