\name{plot.zelk}
\alias{plot.zelk}
\alias{print.zelk}
\alias{summary.zelk}
\alias{print.summary.zelk}
\title{Print, summarise and plot a zelk scaling}
\description{
\code{print} shows the counts kept by screening, the seed, the final fit and
any bootstrap; \code{summary} adds the fit per pass, the PRE of the roll
calls, means by party and the first legislators. \code{plot} draws the
legislators in the unit circle, coloured by a column, with the cutting lines
of chosen roll calls (two or more dimensions), or the rank plot with their
cutpoints (one dimension, or \code{type = "rank"}).
}
\usage{
\method{print}{zelk}(x, ...)
\method{summary}{zelk}(object, n = 10, ...)
\method{print}{summary.zelk}(x, ...)
\method{plot}{zelk}(x, type = c("points", "rank"), colour = "party",
     cutlines = NULL, dims = NULL, ...)
}
\arguments{
  \item{x, object}{a result of \code{\link{zelk}} (or its summary).}
  \item{n}{the number of legislators the summary lists.}
  \item{type}{\code{"points"} for the map in the unit circle, \code{"rank"}
    for the rank plot (the only plot of a one-dimensional fit).}
  \item{colour}{the column of \code{x$legislators} that colours the points
    (\code{color} is taken too), or \code{NULL} for one colour. The default,
    \code{"party"}, is used when there is such a column. Parties with the
    common names (Democrat, Republican, Independent, their initials, or the
    archive's codes 100, 200, 328) take the usual colours (Democrats blue,
    Republicans red); other groups take the colour-blind palette of Okabe and
    Ito (viridis beyond eight).}
  \item{cutlines}{roll calls (ids or row numbers of \code{x$rollcalls}, each
    kept by screening) whose cutting lines are drawn, labelled with the id
    and with an arrow to the yea side; in one dimension their cutpoints among
    the ranks, labelled and pointing to the yea side. Refused on the rank
    plot of a fit in more dimensions.}
  \item{dims}{the two dimensions of the map (default 1 and 2), or the one
    dimension of the rank plot (default 1).}
  \item{...}{refused: a mistyped argument is an error naming it.}
}
\value{\code{print} returns its argument invisibly, \code{summary} an object
  of class \code{"summary.zelk"}, \code{plot} a \pkg{ggplot2} plot.}
\seealso{\code{\link{zelk}}, \code{\link{zelk_cutting_lines}}}
