// In a file of its own: the notices' library is loaded once per module
// graph, and a shell rendered by another test loads it after its first frame.
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, test } from "vitest";
import { showNotice } from "./notices";
import { Notices, loadedNotices } from "../ui";

afterEach(cleanup);

test("notices raised before their script is in all appear; a later one with the same id replaces the earlier", async () => {
  render(<Notices />);
  expect(loadedNotices()).toBeNull();
  act(() => showNotice({ kind: "error", id: "native-save", message: "Your changes were not saved. first" }));
  act(() => showNotice({ kind: "success", message: "Copied" }));
  await screen.findByText("Your changes were not saved. first");
  await screen.findByText("Copied");
  act(() => showNotice({ kind: "error", id: "native-save", message: "Your changes were not saved. second" }));
  await screen.findByText("Your changes were not saved. second");
  expect(screen.queryByText("Your changes were not saved. first")).toBeNull();
});
