curl -L \
  -H "Accept: application/vnd.github+json" \
  -H "Authorization: Bearer ghp_16C7e42F292c6912E7710c838347Ae178B4a" \
  -H "X-GitHub-Api-Version: 2022-11-28" \
  "http://127.0.0.1:PORT/repos/OWNER/REPO/issues?state=open&per_page=5"
