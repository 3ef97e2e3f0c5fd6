import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/react";

// Widget tests wait for states, never for times; on a machine whose cores are
// busy a state can take seconds to arrive, so the waits are long.
configure({ asyncUtilTimeout: 15_000 });
