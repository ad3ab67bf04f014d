"""zelk: cutting-plane scaling of roll-call votes, from Python.

Legislators become points in one to 25 dimensions and roll calls cutting planes,
with as few votes as possible on the wrong side. The package runs zelk's own core,
the one the command line runs: the same defaults, the same column names, the same
figures for the same seed.

>>> import zelk
>>> votes = zelk.read_voteview("H116_votes.csv", members="H116_members.csv")
>>> fit = zelk.fit(votes, dims=2)
>>> fit.legislators[["bioname", "coord1", "coord2"]]
>>> fit.plot()
"""

from ._fit import Fit, bootstrap, fit
from ._voteview import Votes, read_voteview

__all__ = ["Fit", "Votes", "bootstrap", "fit", "read_voteview"]
__version__ = "0.1.0"
