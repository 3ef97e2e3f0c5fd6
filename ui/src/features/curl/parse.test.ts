import { describe, expect, it } from "vitest";
import { buildUrl, encodeFormRows, parseFormContent } from "../../core";
import { formRoundTrips, isCurlInUrlField, looksLikeCurlCommand, parseCurl, tokenize } from "./parse";
import { splitCommand, type Shell } from "./shell";

const row = (key: string, value: string) => ({ key, value, enabled: true });
const U = "http://localhost:8080/api";

describe("tokenize", () => {
  const cases: [string, string, string[] | null][] = [
    ["plain words", "curl -s  http://x", ["curl", "-s", "http://x"]],
    ["single quotes are literal", `curl 'a \\"b$x'`, ["curl", 'a \\"b$x']],
    ['double quotes keep \\n, unescape \\"', `curl "a\\nb\\"c\\\\d\\$e"`, ["curl", 'a\\nb"c\\d$e']],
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
    ["# a comment\n\ncurl http://x", true, false],
    ["$ curl http://x", true, false],
    ['rem copied\r\ncurl.exe ^"http://x^"', true, false],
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
    [
      "data pieces join with &",
      `curl -d a=1 -d b=2 ${U}`,
      { method: "POST", body: { mode: "urlencoded", content: "a=1&b=2" } },
    ],
    // curl joins every data piece with "&", --data-raw too.
    [
      "raw data joins with & as well",
      `curl -d a=1 --data-raw b=2 ${U}`,
      { method: "POST", body: { mode: "urlencoded", content: "a=1&b=2" } },
    ],
    [
      "-G moves data to the query",
      `curl -G -d q=x '${U}?p=1'`,
      { method: "GET", url: U, params: [row("p", "1"), row("q", "x")], body: { mode: "none", content: "" } },
    ],
    [
      "--json adds both headers",
      `curl --json '{"a":1}' ${U}`,
      {
        method: "POST",
        body: { mode: "json", content: '{"a":1}' },
        headers: [row("Content-Type", "application/json"), row("Accept", "application/json")],
      },
    ],
    [
      "--json keeps a given content type",
      `curl -H 'content-type: text/plain' --json '{}' ${U}`,
      {
        body: { mode: "json", content: "{}" },
        headers: [row("content-type", "text/plain"), row("Accept", "application/json")],
      },
    ],
    [
      "+json content type gives json",
      `curl -H 'Content-Type: application/vnd.api+json' -d '{}' ${U}`,
      { body: { mode: "json", content: "{}" } },
    ],
    [
      "multipart content type gives form",
      `curl -H 'Content-Type: multipart/form-data; b=x' -d a=1 ${U}`,
      { body: { mode: "form", content: "a=1" } },
    ],
    [
      "bearer header becomes auth",
      `curl -H 'Authorization: Bearer  abc.def ' ${U}`,
      { headers: [], auth: { type: "bearer", token: "abc.def", hasValue: true, secretEdit: "set" } },
    ],
    // curl sends its own Authorization header and drops -u.
    [
      "an authorization header wins over -u",
      `curl -u ann:s3:cr3t -H 'Authorization: Bearer t' ${U}`,
      { headers: [], auth: { type: "bearer", token: "t" } },
    ],
    [
      "-u splits at the first colon",
      `curl -u ann:s3:cr3t ${U}`,
      { auth: { type: "basic", username: "ann", password: "s3:cr3t" } },
    ],
    ["-u without colon", `curl -u ann ${U}`, { auth: { type: "basic", username: "ann", password: "" } }],
    [
      "basic header decodes",
      `curl -H 'authorization: basic ${btoa("bob:pw")}' ${U}`,
      { headers: [], auth: { type: "basic", username: "bob", password: "pw" } },
    ],
    [
      "basic header that does not decode",
      `curl -H 'Authorization: Basic not*base64' ${U}`,
      { headers: [], auth: { type: "basic", username: "", password: "not*base64" } },
    ],
    [
      "basic header without colon inside",
      `curl -H 'Authorization: Basic ${btoa("nocolon")}' ${U}`,
      { auth: { type: "basic", username: "", password: btoa("nocolon") } },
    ],
    [
      "other schemes stay headers",
      `curl -H 'Authorization: Digest x' ${U}`,
      { headers: [row("Authorization", "Digest x")], auth: { type: "none" } },
    ],
    // curl sends both; as headers, so do we.
    [
      "two authorization headers both stay headers",
      `curl -H 'Authorization: Bearer a' -H 'Authorization: Digest x' ${U}`,
      { headers: [row("Authorization", "Bearer a"), row("Authorization", "Digest x")], auth: { type: "none" } },
    ],
    [
      "file read drops every data piece",
      `curl -d a=1 -d @body.json --data @more ${U}`,
      {
        method: "GET",
        body: { mode: "none", content: "" },
        warnings: ["file reads are not imported"],
      },
    ],
    // curl reads the file "@handle".
    [
      "@@ is a file read too",
      `curl -d @@handle ${U}`,
      { body: { mode: "none" }, warnings: ["file reads are not imported"] },
    ],
    ["--data-raw never reads a file", `curl --data-raw @handle ${U}`, { body: { mode: "raw", content: "@handle" } }],
    // curl writes a space as "+" and keeps only letters, digits and -._~.
    [
      "--data-urlencode encodes the value",
      `curl --data-urlencode 'q=a b&c' ${U}`,
      { body: { mode: "urlencoded", content: "q=a+b%26c" } },
    ],
    [
      "--data-urlencode without = encodes all, UTF-8",
      `curl --data-urlencode 'é!* x~' ${U}`,
      { body: { mode: "raw", content: "%C3%A9%21%2A+x~" } },
    ],
    [
      "--data-urlencode =content drops the =",
      `curl --data-urlencode '=a b' --data-urlencode 'x=a@b' ${U}`,
      { body: { content: "a+b&x=a%40b" } },
    ],
    [
      "--data-urlencode name@file is a file read",
      `curl --data-urlencode 'a@b' -d c=1 ${U}`,
      { method: "GET", body: { mode: "none" }, warnings: ["file reads are not imported"] },
    ],
    ["cookie with = is a header", `curl -b session=1 ${U}`, { headers: [row("Cookie", "session=1")], ignored: [] }],
    ["cookie file is ignored", `curl -b cookies.txt ${U}`, { headers: [], ignored: ["-b"] }],
    ["reported flags, silent flags", `curl -k -s --compressed -L -k ${U}`, { ignored: ["-k", "-L", "-k"] }],
    [
      "reported options eat their value",
      `curl -o out.txt --proxy=http://p -m5 ${U}`,
      { url: U, ignored: ["-o", "--proxy", "-m"] },
    ],
    [
      "user agent and referer",
      `curl -A agent/1 -e http://ref ${U}`,
      { headers: [row("User-Agent", "agent/1"), row("Referer", "http://ref")] },
    ],
    // curl sends no header for a bare name.
    ["header without colon is not sent", `curl -H 'X-Flag' -HAccept:x ${U}`, { headers: [row("Accept", "x")] }],
    [
      "query rows are decoded, fragment cut",
      `curl '${U}?a=%20b&c=%C3%A9&d=x-y#frag?x=1'`,
      { url: U, params: [row("a", " b"), row("c", "é"), row("d", "x-y")] },
    ],
    // Rows could not write these bytes again ("&&", a bare "c", "=" in a value).
    [
      "a query rows cannot write back stays in the URL",
      `curl '${U}?a=%20b&&c&d=1=2#frag?x=1'`,
      { url: `${U}?a=%20b&&c&d=1=2`, params: [] },
    ],
    ["--url is a candidate, first wins", `curl --url ${U} http://other`, { url: U }],
    ["-I makes HEAD", `curl -I ${U}`, { method: "HEAD" }],
    ["-X beats -I", `curl -I -X get ${U}`, { method: "GET" }],
    ["unknown option is skipped, its value read as URL", `curl --frobnicate ${U}`, { url: U }],
    ["value option at the end ends the walk", `curl ${U} -H`, { url: U, headers: [] }],
    ["curl.exe is accepted", `curl.exe ${U}`, { url: U }],
    [
      "continuation between options",
      `curl -X POST \\\n -d x=1 \\\n ${U}`,
      { method: "POST", body: { content: "x=1" } },
    ],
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

describe("splitCommand", () => {
  // [name, text, shell, words (null: refused), trailing]
  const cases: [string, string, Shell, string[] | null, string][] = [
    [
      "ANSI-C quotes: escapes, quotes, bytes read as UTF-8",
      String.raw`curl $'a\nb\t\'q\' \x41\101\u00e9\xc3\xa9\u0021'`,
      "posix",
      ["curl", "a\nb\t'q' AAéé!"],
      "",
    ],
    [
      "ANSI-C quote glued to other quoting",
      String.raw`curl -H $'X: \'1\''"2"'3'`,
      "posix",
      ["curl", "-H", "X: '1'23"],
      "",
    ],
    ["unclosed ANSI-C quote", "curl $'abc", "posix", null, ""],
    ['$"…" reads as a double quote', 'curl $"a b"', "posix", ["curl", "a b"], ""],
    ["a lone $ is literal", "curl a$ $1 $ x$-", "posix", ["curl", "a$", "$1", "$", "x$-"], ""],
    [
      "shell variables become references, not in single quotes",
      `curl "Bearer $TOKEN" $BASE/x'$NO'\\\${ESC} "\${API_KEY}!" '$KEEP'`,
      "posix",
      ["curl", "Bearer {{TOKEN}}", "{{BASE}}/x$NO${ESC}", "{{API_KEY}}!", "$KEEP"],
      "",
    ],
    [
      "comment lines before and after",
      "# get the users\ncurl http://x # trailing note\n# done",
      "posix",
      ["curl", "http://x"],
      "",
    ],
    ["# inside a word is no comment", "curl http://x/#a 'b #c'", "posix", ["curl", "http://x/#a", "b #c"], ""],
    ["a second command is left", "curl http://a\ncurl http://b", "posix", ["curl", "http://a"], "curl http://b"],
    [
      "operators end the command",
      "curl http://a | jq . && echo ok",
      "posix",
      ["curl", "http://a"],
      "| jq . && echo ok",
    ],
    ["; ends the command", "curl http://a; ls", "posix", ["curl", "http://a"], "; ls"],
    ["redirections are no arguments", "curl http://a > out.json 2>&1 2> err.txt", "posix", ["curl", "http://a"], ""],
    [
      "blanks after a continuation backslash",
      "curl -s \\  \n  -H 'A: b' \\\t\r\n http://x",
      "posix",
      ["curl", "-s", "-H", "A: b", "http://x"],
      "",
    ],
    ["an escaped blank mid-line stays a character", "curl a\\ b", "posix", ["curl", "a b"], ""],
    ["no-break spaces between words", "curl\u00a0-s\u00a0'a\u00a0b'", "posix", ["curl", "-s", "a\u00a0b"], ""],
    ["a continuation inside double quotes joins", 'curl "a\\\nb"', "posix", ["curl", "ab"], ""],
    ["a backslash-newline inside single quotes stays", "curl 'a\\\nb'", "posix", ["curl", "a\\\nb"], ""],
    [
      "cmd: caret-quoted words and continuations",
      'curl ^"http://x/a?b=1^&c=2^" ^\n  -H ^"Accept: */*^" ^\n  --compressed',
      "cmd",
      ["curl", "http://x/a?b=1&c=2", "-H", "Accept: */*", "--compressed"],
      "",
    ],
    [
      "cmd: escaped inner quotes and braces",
      'curl ^"http://x^" --data-raw ^"^{^\\^"a^\\^":^\\^"b c^\\^"^}^"',
      "cmd",
      ["curl", "http://x", "--data-raw", '{"a":"b c"}'],
      "",
    ],
    [
      "cmd: %^ keeps a percent sign",
      'curl ^"http://x/?q=a%^20b^" -d ^"x=1%^3D^"',
      "cmd",
      ["curl", "http://x/?q=a%20b", "-d", "x=1%3D"],
      "",
    ],
    [
      "cmd: a line break inside a value",
      'curl ^"http://x^" --data-raw ^"a^\n\nb^"',
      "cmd",
      ["curl", "http://x", "--data-raw", "a\nb"],
      "",
    ],
    [
      "cmd: plain quotes, carets inside them are literal",
      'curl "http://x/^a" -H "A: b"',
      "posix",
      ["curl", "http://x/^a", "-H", "A: b"],
      "",
    ],
    [
      "cmd: C runtime backslash rules",
      'curl ^"http://x^" -d ^"a\\\\b^" -d ^"c\\\\\\^"d^" ^\n  -d ^"e\\\\^"',
      "cmd",
      ["curl", "http://x", "-d", "a\\\\b", "-d", 'c\\"d', "-d", "e\\"],
      "",
    ],
    [
      'cmd: "" inside quotes is one quote',
      'curl ^"http://x^" -d "a""b" ^\n -s',
      "cmd",
      ["curl", "http://x", "-d", 'a"b', "-s"],
      "",
    ],
    [
      "cmd: an unescaped & ends the command",
      'curl ^"http://x^" ^\n -s & echo done',
      "cmd",
      ["curl", "http://x", "-s"],
      "& echo done",
    ],
    [
      'cmd: curl.exe with plain quotes, "" for a quote',
      'curl.exe "http://x" --data-raw "{""a"":""b c""}"',
      "cmd",
      ["curl.exe", "http://x", "--data-raw", '{"a":"b c"}'],
      "",
    ],
    [
      "single quotes after curl.exe are POSIX ones",
      `curl.exe 'http://x' -d "a""b"`,
      "posix",
      ["curl.exe", "http://x", "-d", "ab"],
      "",
    ],
    ["cmd: blanks after a continuation caret", 'curl ^"http://x^" ^  \r\n  -s', "cmd", ["curl", "http://x", "-s"], ""],
    [
      "cmd: rem lines before the command",
      'rem from the browser\r\ncurl ^"http://x^" ^\r\n  -s',
      "cmd",
      ["curl", "http://x", "-s"],
      "",
    ],
  ];
  it.each(cases)("%s", (_name, text, shell, words, trailing) => {
    const out = splitCommand(text);
    if (words === null) {
      expect(out).toBeNull();
      return;
    }
    expect(out).toEqual({ shell, words, trailing });
  });
});

describe("parseCurl: options as curl reads them", () => {
  const cases: [string, string, object][] = [
    [
      "an unknown option's value is not the URL",
      `curl --frobnicate log.txt ${U}`,
      { url: U, ignored: ["--frobnicate"] },
    ],
    ["--trace-ascii takes its value", `curl --trace-ascii log.txt ${U}`, { url: U, ignored: [] }],
    [
      "-F takes its value, is reported, and the method is POST",
      `curl -F 'image=@a.jpg' -F name=x ${U}`,
      {
        url: U,
        method: "POST",
        body: { mode: "none" },
        ignored: ["-F", "-F"],
        unsupported: ["-F"],
        warnings: ["-F is not imported"],
      },
    ],
    ["-T is reported and the method is PUT", `curl -T file.bin ${U}`, { method: "PUT", unsupported: ["-T"] }],
    ["combined flags, the last one taking the next word", `curl -sX POST ${U}`, { method: "POST", url: U }],
    ["combined flags only", `curl -fsSL ${U}`, { url: U, ignored: ["-L"] }],
    ["a value glued after combined flags", `curl -svXPUT ${U}`, { method: "PUT" }],
    ["a header glued after combined flags", `curl -sHX-A:1 ${U}`, { headers: [row("X-A", "1")] }],
    [
      "an abbreviated long option",
      `curl --user-ag agent/2 --requ DELETE ${U}`,
      { headers: [row("User-Agent", "agent/2")], method: "GET", ignored: ["--requ"] },
    ],
    ["--no- before a flag is a flag", `curl --no-progress-meter --no-location ${U}`, { url: U, ignored: [] }],
    [
      "--next ends the first request",
      `curl ${U} --next -d a=1 http://other`,
      {
        url: U,
        method: "GET",
        trailing: "-d a=1 http://other",
        warnings: ["commands after the first are not imported"],
      },
    ],
    [
      "a second command is reported",
      `curl ${U}\ncurl http://other`,
      { trailing: "curl http://other", warnings: ["commands after the first are not imported"] },
    ],
    ["a second URL is reported", `curl ${U} http://other`, { url: U, warnings: ["only the first URL is imported"] }],
    ["a leading comment and a $ prompt", `# list\n$ curl ${U}`, { url: U }],
    [
      "--digest keeps -u from becoming basic",
      `curl --digest -u a:b ${U}`,
      { auth: { type: "none" }, unsupported: ["--digest"] },
    ],
    [
      "--basic after --digest is basic again",
      `curl --digest --basic -u a:b ${U}`,
      { auth: { type: "basic", username: "a", password: "b" } },
    ],
    [
      "--oauth2-bearer is bearer authentication",
      `curl --oauth2-bearer tk ${U}`,
      { auth: { type: "bearer", token: "tk" } },
    ],
    ["-r is a Range header", `curl -r 0-99 ${U}`, { headers: [row("Range", "bytes=0-99")] }],
    [
      "--url-query adds encoded, + unencoded",
      `curl --url-query 'a=b~c' --url-query '+x=%2F' '${U}?k=1'`,
      { url: U, params: [row("k", "1"), row("a", "b~c"), row("x", "/")] },
    ],
    [
      "--url-query writes a space as +, kept in the URL",
      `curl --url-query 'a=b c' ${U}`,
      { url: `${U}?a=b+c`, params: [] },
    ],
    [
      "cookies join into one header where the first stood",
      `curl -H 'A: 1' -b a=1 -H 'B: 2' -b 'b=2; c=3' ${U}`,
      { headers: [row("A", "1"), row("Cookie", "a=1;b=2; c=3"), row("B", "2")] },
    ],
    [
      "a Cookie header of its own wins over -b",
      `curl -b a=1 -H 'Cookie: x=1' ${U}`,
      { headers: [row("Cookie", "x=1")] },
    ],
    [
      "a cookie file is reported as not imported",
      `curl -b jar.txt ${U}`,
      { ignored: ["-b"], warnings: ["-b is not imported"] },
    ],
    ["-H 'Name;' is an empty header", `curl -H 'X-Empty;' ${U}`, { headers: [row("X-Empty", "")] }],
    [
      "-H 'Name:' removes a header: left out and reported",
      `curl -H 'Accept:' ${U}`,
      { headers: [], unsupported: ['-H "Accept:"'], warnings: ['-H "Accept:" is not imported'] },
    ],
    ["-A '' removes the User-Agent: reported", `curl -A '' ${U}`, { headers: [], unsupported: ['-A ""'] }],
    ["-e drops ;auto", `curl -e 'http://r/;auto' ${U}`, { headers: [row("Referer", "http://r/")] }],
    [
      "a shell variable in a token becomes a variable reference",
      `curl -H "Authorization: Bearer $OPENAI_API_KEY" ${U}`,
      { headers: [], auth: { type: "bearer", token: "{{OPENAI_API_KEY}}" } },
    ],
    [
      "-H @file is a file read",
      `curl -H @headers.txt ${U}`,
      { headers: [], warnings: ["file reads are not imported"] },
    ],
  ];
  it.each(cases)("%s", (_name, command, expected) => {
    expect(parseCurl(command)).toMatchObject({ ok: true, ...expected });
  });
});

describe("parseCurl: bodies as curl sends them", () => {
  const form = row("Content-Type", "application/x-www-form-urlencoded");
  // [name, command, mode, content, headers]
  const cases: [string, string, string, string, ReturnType<typeof row>[]][] = [
    [
      "form text gets curl's content type",
      `curl -d 'grant_type=client_credentials&scope=a+b' ${U}`,
      "urlencoded",
      "grant_type=client_credentials&scope=a+b",
      [form],
    ],
    [
      "JSON sent with -d stays raw, byte for byte",
      `curl -d '{"keywords":"php"}' ${U}`,
      "raw",
      '{"keywords":"php"}',
      [form],
    ],
    ["a bare value stays raw", `curl -d 123 ${U}`, "raw", "123", [form]],
    ["escapes rows would rewrite stay raw", `curl -d 'a=1&b=x%20y' ${U}`, "raw", "a=1&b=x%20y", [form]],
    ["empty pieces are kept", `curl -d a -d '' -d b ${U}`, "raw", "a&&b", [form]],
    [
      "--json pieces join without a separator, others with &",
      `curl -d x=1 --json '{}' --json a -d c ${U}`,
      "json",
      "x=1{}a&c",
      [row("Content-Type", "application/json"), row("Accept", "application/json")],
    ],
    [
      "a given content type is kept and decides",
      `curl -H 'content-type: text/plain' -d 'a=1' ${U}`,
      "raw",
      "a=1",
      [row("content-type", "text/plain")],
    ],
    ["a removed content type is not added back", `curl -H 'Content-Type:' -d 'a=1' ${U}`, "urlencoded", "a=1", []],
    [
      "multipart text from a browser stays raw",
      `curl -H 'Content-Type: multipart/form-data; boundary=X' --data-raw $'--X\\r\\nContent-Disposition: form-data; name="a"\\r\\n\\r\\n1\\r\\n--X--\\r\\n' ${U}`,
      "raw",
      '--X\r\nContent-Disposition: form-data; name="a"\r\n\r\n1\r\n--X--\r\n',
      [row("Content-Type", "multipart/form-data; boundary=X")],
    ],
    ["-X GET with data still sends the body", `curl -X GET -d a=1 ${U}`, "urlencoded", "a=1", [form]],
  ];
  it.each(cases)("%s", (_name, command, mode, content, headers) => {
    expect(parseCurl(command)).toMatchObject({ ok: true, body: { mode, content }, headers });
  });

  it.each([
    [
      "-G with --data-urlencode",
      `curl -G --data-urlencode 'q=a~b' '${U}?city%5Bid%5D=0'`,
      U,
      [row("city[id]", "0"), row("q", "a~b")],
    ],
    ["-G with a space: curl's + cannot come from rows", `curl -G --data-urlencode 'q=a b' '${U}?'`, `${U}?q=a+b`, []],
    [
      "-G data that rows cannot write back stays in the URL",
      `curl -G -d 'fields=id,name' ${U}`,
      `${U}?fields=id,name`,
      [],
    ],
    ["-I -G is HEAD with the query", `curl -I -G -d a=1 ${U}`, U, [row("a", "1")]],
  ])("query: %s", (_name, command, url, params) => {
    expect(parseCurl(command)).toMatchObject({ ok: true, url, params, body: { mode: "none" } });
  });
});

describe("formRoundTrips", () => {
  // The check must agree with splitting into rows and encoding them again.
  const texts = [
    "",
    " ",
    "a=1",
    "a=1&b=2",
    "a",
    "a=1&",
    "&a=1",
    "a=1&&b=2",
    "=1",
    "a=",
    "a=b=c",
    "a=x+y",
    "a=x%20y",
    "a=%2B",
    "a=%2b",
    "a=%41",
    "a=%7B%7D",
    "{a}={b}",
    "a=%C3%A9",
    "a=%E9",
    "a=%",
    "a=%zz",
    "a=é",
    "a=%21",
    "a=!",
    "a=~",
    "a=%7E",
    "k%5B%5D=1",
    "a b=1",
    "a=1;b=2",
    "a=%0A",
    "%=1",
    "a=%F0%9F%8E%89",
  ];
  it.each(texts)("%j", (text) => {
    expect(formRoundTrips(text)).toBe(encodeFormRows(parseFormContent(text)) === text);
  });
});

describe("query rows write the pasted bytes again", () => {
  const queries = [
    "a=1",
    "a=%20b&c=%C3%A9",
    "q=a+b",
    "x=%2f",
    "x=%2F",
    "f=id,name",
    "t=2024-01-01T00:00:00Z",
    "e=",
    "=x",
    "a&b",
    "a=1&&b",
    "k%5B%5D=1",
    "s=%7E",
    "s=~",
    "u=%E2%9C%93",
    "bad=%E9",
    "p=%27",
    "p=(x)",
    "v={{x}}",
  ];
  it.each(queries)("%j", (query) => {
    const parsed = parseCurl(`curl 'http://h/p?${query}'`);
    if (!parsed.ok) throw new Error(parsed.message);
    expect(buildUrl(parsed.url, parsed.params)).toBe(new URL(`http://h/p?${query}`).href);
  });
});
