# Sourced by the picture scripts: start_xvfb starts a virtual display on the
# first display number no X server holds (Xvfb picks it and says which once
# it takes connections), and sets display and xvfb (its process id).
start_xvfb() {
  local said
  said=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$said" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$said" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  display=:$(head -n 1 "$said")
  rm -f "$said"
  if [ "$display" = ":" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
}
