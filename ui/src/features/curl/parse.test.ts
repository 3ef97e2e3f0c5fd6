import { describe, expect, it } from "vitest";
import { isCurlInUrlField, looksLikeCurlCommand, parseCurl, tokenize } from "./parse";

const row = (key: string, value: string) => ({ key, value, enabled: true });
const U = "http://localhost:8080/api";

describe("tokenize", () => {
  const cases: [string, string, string[] | null][] = [
    ["plain words", "curl -s  http://x", ["curl", "-s", "http://x"]],
    ["single quotes are literal", `curl 'a \\"b$x'`, ["curl", 'a \\"b$x']],
    ["double quotes keep \\n, unescape \\\"", `curl "a\\nb\\"c\\\\d\\$e"`, ["curl", 'a\\nb"c\\d$e']],
    ["empty quoted word is kept", "curl '' x", ["curl", "", "x"]],
    ["quotes glue to the word", `curl a'b c'"d"`, ["curl", "ab cd"]],
    ["backslash outside quotes escapes", "curl a\\ b", ["curl", "a b"]],
    ["continuation LF", "curl -s \\\n  http://x", ["curl", "-s", "http://x"]],
    ["continuation CR LF", "curl \\\r\n-H 'A: b' \\\r\n http://x", ["curl", "-H", "A: b", "http://x"]],
    ["tabs and CR end words", "curl\t-s\rx", ["curl", "-s", "x"]],
    ["unclosed single quote", "curl 'abc", null],
    ["odd number of single quotes", "curl -H 'a' 'b", null],
    ["unclosed double quote", 'curl "abc', null],
    ["empty text", "   ", []],
  ];
  it.each(cases)("%s", (_name, input, words) => {
    expect(tokenize(input)).toEqual(words);
  });
});

describe("entry tests", () => {
  const cases: [string, boolean, boolean][] = [
    ["curl http://x", true, true],
    ["  CURL http://x", true, true],
    ["curl.exe http://x", true, false],
    ["'curl' http://x", true, false],
    ['"curl.exe" -X POST x', true, false],
    ["curl", true, false],
    ["curlx http://x", false, false],
    ["http://curl x", false, false],
    ["", false, false],
  ];
  it.each(cases)("%j: entry %s, url field %s", (text, entry, field) => {
    expect(looksLikeCurlCommand(text)).toBe(entry);
    expect(isCurlInUrlField(text)).toBe(field);
  });
});

describe("parseCurl", () => {
  const cases: [string, string, object][] = [
    ["method is upper-cased", "curl -X post localhost:8080", { method: "POST", url: "localhost:8080" }],
    ["last method wins, glued and = forms", `curl -XPUT --request=patch ${U}`, { method: "PATCH" }],
    ["data pieces join with &", `curl -d a=1 -d b=2 ${U}`,
      { method: "POST", body: { mode: "urlencoded", content: "a=1&b=2" } }],
    ["raw data joins without separator", `curl -d a=1 --data-raw b=2 ${U}`,
      { method: "POST", body: { mode: "raw", content: "a=1b=2" } }],
    ["-G moves data to the query", `curl -G -d q=x '${U}?p=1'`,
      { method: "GET", url: U, params: [row("p", "1"), row("q", "x")], body: { mode: "none", content: "" } }],
    ["--json adds both headers", `curl --json '{"a":1}' ${U}`, {
      method: "POST", body: { mode: "json", content: '{"a":1}' },
      headers: [row("Content-Type", "application/json"), row("Accept", "application/json")] }],
    ["--json keeps a given content type", `curl -H 'content-type: text/plain' --json '{}' ${U}`, {
      body: { mode: "json", content: "{}" },
      headers: [row("content-type", "text/plain"), row("Accept", "application/json")] }],
    ["+json content type gives json", `curl -H 'Content-Type: application/vnd.api+json' -d '{}' ${U}`,
      { body: { mode: "json", content: "{}" } }],
    ["multipart content type gives form", `curl -H 'Content-Type: multipart/form-data; b=x' -d a=1 ${U}`,
      { body: { mode: "form", content: "a=1" } }],
    ["bearer header becomes auth", `curl -H 'Authorization: Bearer  abc.def ' ${U}`,
      { headers: [], auth: { type: "bearer", token: "abc.def", hasValue: true, secretEdit: "set" } }],
    ["-u wins over a later authorization header", `curl -u ann:s3:cr3t -H 'Authorization: Bearer t' ${U}`,
      { headers: [], auth: { type: "basic", username: "ann", password: "s3:cr3t" } }],
    ["-u without colon", `curl -u ann ${U}`, { auth: { type: "basic", username: "ann", password: "" } }],
    ["basic header decodes", `curl -H 'authorization: basic ${btoa("bob:pw")}' ${U}`,
      { headers: [], auth: { type: "basic", username: "bob", password: "pw" } }],
    ["basic header that does not decode", `curl -H 'Authorization: Basic not*base64' ${U}`,
      { headers: [], auth: { type: "basic", username: "", password: "not*base64" } }],
    ["basic header without colon inside", `curl -H 'Authorization: Basic ${btoa("nocolon")}' ${U}`,
      { auth: { type: "basic", username: "", password: btoa("nocolon") } }],
    ["other schemes stay headers", `curl -H 'Authorization: Digest x' ${U}`,
      { headers: [row("Authorization", "Digest x")], auth: { type: "none" } }],
    ["second authorization header is dropped", `curl -H 'Authorization: Bearer a' -H 'Authorization: Digest x' ${U}`,
      { headers: [], auth: { type: "bearer", token: "a" } }],
    ["file read drops every data piece", `curl -d a=1 -d @body.json --data @more ${U}`, {
      method: "GET", body: { mode: "none", content: "" }, warnings: ["file reads are not imported"] }],
    ["@@ stands for one @", `curl -d @@handle ${U}`, { body: { content: "@handle" } }],
    ["--data-urlencode encodes the value", `curl --data-urlencode 'q=a b&c' ${U}`,
      { body: { mode: "urlencoded", content: "q=a%20b%26c" } }],
    ["--data-urlencode without = encodes all, UTF-8", `curl --data-urlencode 'é!* x' ${U}`,
      { body: { content: "%C3%A9!*%20x" } }],
    ["cookie with = is a header", `curl -b session=1 ${U}`, { headers: [row("Cookie", "session=1")], ignored: [] }],
    ["cookie file is ignored", `curl -b cookies.txt ${U}`, { headers: [], ignored: ["-b"] }],
    ["reported flags, silent flags", `curl -k -s --compressed -L -k ${U}`, { ignored: ["-k", "-L", "-k"] }],
    ["reported options eat their value", `curl -o out.txt --proxy=http://p -m5 ${U}`,
      { url: U, ignored: ["-o", "--proxy", "-m"] }],
    ["user agent and referer", `curl -A agent/1 -e http://ref ${U}`,
      { headers: [row("User-Agent", "agent/1"), row("Referer", "http://ref")] }],
    ["header without colon", `curl -H 'X-Flag' -HAccept:x ${U}`, { headers: [row("X-Flag", ""), row("Accept", "x")] }],
    ["query rows stay undecoded, fragment cut", `curl '${U}?a=%20b&&c&d=1=2#frag?x=1'`,
      { url: U, params: [row("a", "%20b"), row("c", ""), row("d", "1=2")] }],
    ["--url is a candidate, first wins", `curl --url ${U} http://other`, { url: U }],
    ["-I makes HEAD", `curl -I ${U}`, { method: "HEAD" }],
    ["-X beats -I", `curl -I -X get ${U}`, { method: "GET" }],
    ["unknown option is skipped, its value read as URL", `curl --frobnicate ${U}`, { url: U }],
    ["value option at the end ends the walk", `curl ${U} -H`, { url: U, headers: [] }],
    ["curl.exe is accepted", `curl.exe ${U}`, { url: U }],
    ["continuation between options", `curl -X POST \\\n -d x=1 \\\n ${U}`, { method: "POST", body: { content: "x=1" } }],
    ["failure: no URL", "curl -X POST -H 'A: b'", { ok: false, message: "This cURL command has no URL." }],
    ["failure: not curl", "wget http://x", { ok: false, message: "This cURL command could not be parsed." }],
    ["failure: unclosed quote", "curl 'http://x", { ok: false, message: "This cURL command could not be parsed." }],
    ["failure: empty", "", { ok: false, message: "This cURL command could not be parsed." }],
  ];
  it.each(cases)("%s", (_name, command, expected) => {
    const result = parseCurl(command);
    expect(result).toMatchObject({ ok: true, ...expected });
  });

  it("reports the file-read warning once and keeps headers in order", () => {
    const result = parseCurl(`curl -H 'A: 1' -d @x -d @y -H 'B: 2' --json @z ${U}`);
    if (!result.ok) throw new Error(result.message);
    expect(result.warnings).toEqual(["file reads are not imported"]);
    expect(result.headers.map((h) => h.key)).toEqual(["A", "B", "Content-Type", "Accept"]);
    expect(result.body).toEqual({ mode: "none", content: "" });
  });
});
